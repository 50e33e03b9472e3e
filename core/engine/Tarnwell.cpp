/*
 * Implements the process-wide engine facade. A single instance, built on first use, owns the run
 * state and creates the web client, scan results and install run against it; ConfigureParts hands
 * all of them the current configuration. Init must run before the configuration-backed getters
 * return anything but false or empty strings. Init moves the working directory to the executable's
 * folder, loads config.ini from there, reconfigures the parts and loads the web service URLs. It
 * then decides whether this copy is the registered installation. Finalize works the other way: it
 * releases the parts' work, drops the configuration and reconfigures the parts with none.
 */
#include "public/Tarnwell.h"

#include <algorithm>

#include "Elevation.h"
#include "RegKey.h"
#include "StringUtil.h"
#include "Trace.h"
#include "engine/RunState.h"
#include "install/InstallRun.h"
#include "install/RestartManager.h"
#include "install/TarnwellCore64.h"
#include "platform/Platform.h"
#include "public/FileOperation.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "scan/ScanResults.h"
#include "web/WebClient.h"

namespace {

using tw::trace::kError;
using tw::trace::kInfo;
using tw::trace::kVerbose;

// The length limit passed to QueryString when reading InstallPath from the product key.
constexpr uint32_t kMaxPathChars = 260;

// Files and folders that older versions of the product left in the program folder.
constexpr const char* kLeftoverFiles[] = {"updater.exe", "zip.dll",        "updater1.exe",
                                          "zip1.dll",    "ZipArchive.dll", "vkc64.exe"};
constexpr const char* kLeftoverFolders[] = {"microsoft.vc80.crt", "microsoft.vc80.mfc"};

// Strips every trailing slash or backslash, then only leading backslashes. For example,
// "\\\\server\\dir\\" becomes "server\\dir". Init uses it on both sides of the install-folder
// comparison.
std::string TrimSeparators(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    size_t start = 0;
    while (start < path.size() && path[start] == '\\')
        ++start;
    return path.substr(start);
}

}  // namespace

// A function-local static, so it is built on the first call and destroyed at program exit. Its
// constructor therefore runs before any Init, with no configuration.
CTarnwell& CTarnwell::Instance() {
    static CTarnwell instance;
    return instance;
}

// Members are built in declaration order. Each part takes a reference to the run state, and the
// install run also takes the scan and web parts, so those members must stay declared before the
// ones that use them.
CTarnwell::CTarnwell()
    : m_pRun(std::make_unique<CRunState>()),
      m_pWeb(std::make_unique<CWebClient>(*m_pRun)),
      m_pScan(std::make_unique<CScanResults>(*m_pRun)),
      m_pInstall(std::make_unique<CInstallRun>(*m_pRun, *m_pScan, *m_pWeb)) {
    // The host program is initialised by now: adopt its trace when it traces globally.
    ConfigureModuleTrace();
    TRACE_FUNCTION("CTarnwell::CTarnwell");
    TRACE_INTERNAL(kInfo, "Build information", "TarnwellCore %s",
                   CSupport().GetProductVersionString().c_str());
    // m_pConfig is still empty here, so every part is configured with a null configuration until
    // Init loads one.
    ConfigureParts();
}

void CTarnwell::ConfigureParts() {
    // Only the GUI executable type counts as interactive; every other type passes false to each
    // part.
    const bool interactive = m_eExecutableType == ExecutableGui;
    m_pWeb->Configure(m_pConfig.get(), interactive);
    m_pScan->Configure(m_pConfig.get(), interactive);
    m_pInstall->Configure(m_pConfig.get(), interactive);
    TarnwellCore64::Configure(m_pConfig.get());
}

CTarnwell::~CTarnwell() = default;

void CTarnwell::RemoveLeftoverRescanEntry() {
    RestartManager::Disable();
}

void CTarnwell::Init(eExecutableType eType) {
    TRACE_FUNCTION_ARGS("CTarnwell::Init", "eType=%d", static_cast<int>(eType));
    m_eExecutableType = eType;

    // config.ini, the source defaults and the installation comparison are all taken relative to
    // the executable's folder, so the current directory is moved there first.
    std::string applicationDirectory = GetApplicationDirectory();
    tw::port::Platform::Get().shell().SetCurrentDirectory(applicationDirectory);

    m_pConfig = std::make_unique<CTarnwellConfig>(applicationDirectory);
    // The load result is kept apart from the object: a missing or unusable file still leaves a
    // configuration holding defaults.
    m_bConfigStatus = m_pConfig->LoadConfig(applicationDirectory + "/config.ini");
    // The constructor configured the parts with a null configuration. They are reconfigured now,
    // before the URL load reads the web service key from the new configuration.
    ConfigureParts();
    LoadTarnwellWebServiceUrls(applicationDirectory);

    CCRegKey key(kProductKey, tw::win::kKeyRead);
    std::string installPath;
    // m_bInstalled only means the product key holds an InstallPath value. Whether this process
    // runs from that folder is decided next by a case-insensitive comparison, with separators
    // trimmed from both sides.
    m_bInstalled = key.QueryString("InstallPath", &installPath, kMaxPathChars);
    if (m_bInstalled) {
        std::string native =
            tw::port::Platform::Get().shell().ToNativePath(TrimSeparators(installPath));
        m_bInstalledRunning = tw::EqualsNoCase(TrimSeparators(native), applicationDirectory);
    }
    TRACE_INTERNAL(kVerbose, "", "config=%d, installed=%d, installedRunning=%d", m_bConfigStatus,
                   m_bInstalled, m_bInstalledRunning);
    FindXmlDB("twmain.xml");
}

void CTarnwell::Finalize() {
    TRACE_FUNCTION("CTarnwell::Finalize");
    // The 64-bit helper is told to exit only if it was used in this run.
    if (TarnwellCore64::WasUsed())
        TarnwellCore64::Instance().Exit();
    m_pInstall->Release();
    // Packages are cleared before the configuration is dropped. The parts are then reconfigured
    // with the now-null pointer, so none keeps the destroyed configuration.
    ClearPackages();
    m_pConfig.reset();
    ConfigureParts();
    m_pScan->ReleaseCatalog();
    TRACE_INTERNAL(kVerbose, "Before CoUninitialize()", "%s", "");
    TRACE_INTERNAL(kVerbose, "After CoUninitialize()", "%s", "");
}

void CTarnwell::Reset() {
    TRACE_FUNCTION("CTarnwell::Reset");
    // Prepares for another pass. Cancels are honoured again, internet mode is switched off, the
    // main catalog is looked up afresh and both package lists are emptied.
    m_pRun->SetIgnoreCancel(false);
    SetInternetMode(false);
    FindXmlDB("twmain.xml");
    ClearPackages();
}

void CTarnwell::ClearPackages() {
    m_pInstall->ClearList();
    m_pScan->Clear();
}

void CTarnwell::CleanUp() {
    TRACE_FUNCTION("CTarnwell::CleanUp");
    std::string directory = GetApplicationDirectory();
    // A file is deleted only if it exists; folders go to DeleteDirectory without a prior check.
    for (const char* name : kLeftoverFiles) {
        std::string path = directory + "/" + name;
        if (CFileOperation::FileExists(path))
            CFileOperation().Delete(path);
    }
    for (const char* name : kLeftoverFolders)
        CFileOperation::DeleteDirectory(directory + "/" + name);
}

bool CTarnwell::IsElevated() {
    return CCElevation::IsElevated();
}

std::string CTarnwell::GetApplicationDirectory() {
    std::string path = tw::port::Platform::Get().shell().ExecutablePath();
    // Only '/' is searched, and a path with no slash yields an empty directory. For example,
    // "C:/Apps/Tarnwell/Tarnwell.exe" gives "C:/Apps/Tarnwell".
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void CTarnwell::AddMsgCallback(CTarnwellMsgCallback* pCallback) {
    m_pRun->AddReceiver(pCallback);
}

void CTarnwell::RemoveMsgCallback(CTarnwellMsgCallback* pCallback) {
    m_pRun->RemoveReceiver(pCallback);
}

bool CTarnwell::SendStatusMessage(eStatusMessage message,
                                  std::initializer_list<StatusParam> parameters) {
    return m_pRun->Send(message, parameters);
}

// ---- Settings

bool CTarnwell::IsInternetEnabled() const {
    // Each settings accessor here copes with a missing configuration, before Init or after
    // Finalize, by returning false or an empty string.
    return m_pConfig && m_pConfig->IsInternetEnabled();
}
bool CTarnwell::IsInternetMode() const {
    return m_pConfig && m_pConfig->IsInternetMode();
}
void CTarnwell::SetInternetMode(bool bEnabled) {
    if (m_pConfig)
        m_pConfig->SetInternetMode(bEnabled);
}
bool CTarnwell::IsTWCmdSelfUpdateAllowed() const {
    // Self-update is refused whenever this process is the registered installation, whatever the
    // configuration says.
    return !m_bInstalledRunning && m_pConfig && m_pConfig->IsSelfUpdateAllowed();
}
std::string CTarnwell::GetTWGuiLogFilePath() const {
    return m_pConfig ? m_pConfig->GetGuiLogPath() : std::string();
}
bool CTarnwell::GetTWGuiLogEnabled() const {
    return m_pConfig && m_pConfig->GetGuiLogEnabled();
}
bool CTarnwell::GetTWGuiLogAppend() const {
    return m_pConfig && m_pConfig->GetGuiLogAppend();
}
std::string CTarnwell::GetTWCmdLogFilePath() const {
    return m_pConfig ? m_pConfig->GetCmdLogPath() : std::string();
}
bool CTarnwell::GetTWCmdLogEnabled() const {
    return m_pConfig && m_pConfig->GetCmdLogEnabled();
}
bool CTarnwell::GetTWCmdLogAppend() const {
    return m_pConfig && m_pConfig->GetCmdLogAppend();
}
bool CTarnwell::SetProxyPassword(const std::string& sPassword) {
    // Without a configuration nothing is written and false is returned.
    return m_pConfig && m_pConfig->SetProxyPassword(sPassword);
}
std::string CTarnwell::GetExtractionPath() const {
    return m_pConfig ? m_pConfig->GetExtractionPath() : std::string();
}
