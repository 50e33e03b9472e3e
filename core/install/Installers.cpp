// The installers of one package each: applications, drivers (setup program or INF file) and
// Windows updates, and the restore point before a run.
#include <filesystem>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/PathFunctions.h"
#include "install/InfInstaller.h"
#include "install/InstallRun.h"
#include "install/Installation.h"
#include "install/TarnwellCore64.h"
#include "platform/Platform.h"
#include "public/BIOSUpdate.h"
#include "public/OsDetect.h"
#include "public/TarnwellConfig.h"
#include "public/XmlLog.h"
#include "web/WebSession.h"

namespace fs = std::filesystem;

namespace {

// A name from a package description below a native folder ("Disk1\\setup.exe" →
// "Disk1/setup.exe"); empty when the name would lead outside the folder.
std::string Join(const std::string& folder, const std::string& name) {
    // Callers treat an empty result as a refusal and stop through RefuseOutsidePath, so an empty
    // string must never become a usable path here; PathInsidePackage alone decides which names
    // count as inside.
    const std::string inside = tw::PathInsidePackage(name);
    return inside.empty() ? std::string() : folder + "/" + inside;
}

// A path in a command line, always in quotes: unquoted, a blank in it lets the system start a
// program named by its first words instead. Paths hold no quotes.
std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// An installer package runs through the installer service; the test is case-sensitive.
bool IsMsi(const std::string& path) {
    // Only the last four characters are compared, so "a.msi" (size 5) matches, while "setup.MSI"
    // does not and is started directly as a program.
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".msi") == 0;
}

// Builds the command without its parameters, which InstallAndWait appends: "C:/p/a.msi" becomes
// msiexec.exe /i "C:/p/a.msi", while "C:/p/setup.exe" is just that path in quotes.
std::string SetupCommand(const std::string& path) {
    return IsMsi(path) ? "msiexec.exe /i " + Quoted(path) : Quoted(path);
}

// A path as the log shows it: in the system's own separators.
std::string Shown(const std::string& path) {
    // Only log lines pass through this; the command actually started keeps the path as Join built
    // it.
    return tw::port::Platform::Get().shell().DisplayPath(path);
}

// These are msiexec exit codes that RunSetup counts as success and that also turn on the reboot
// flag; any other nonzero code from an installer package is a failure.
constexpr uint32_t kMsiRebootInitiated = 1641;
constexpr uint32_t kMsiRebootRequired = 3010;

}  // namespace

// Runs an application package's setup file from its extraction folder. The package must first pass
// IsPrepared. A package with no setup file is then reported installed without running anything,
// and a setup file outside the folder is refused. Every outcome after IsPrepared is reported to
// the web session as 0 or 1, and a needed restart is recorded both on the run and through
// NoteReboot.
bool CInstallRun::InstallApplication(CPackageApplication* pPackage) {
    CApplication* app = pPackage ? pPackage->Application() : nullptr;
    if (!app || !m_pConfig)
        return false;
    const std::string id = pPackage->GetID();
    TRACE_FUNCTION_ARGS("CTarnwell::InstallApplication",
                        "Package ID: %s, PackageName: %s, InstallationFile: %s", id.c_str(),
                        pPackage->GetName().c_str(), app->m_sSetupFile.c_str());
    // Despite its name, this is the package's folder (extraction path plus package ID); it is
    // empty when the ID itself would leave the extraction folder.
    std::string command = Join(m_pConfig->GetExtractionPath(), id);
    if (!IsPrepared(pPackage))
        return false;
    if (app->m_sSetupFile.empty()) {
        tw::web::ReportSessionStatus(id, "if", 0);
        return true;  // nothing to run: the package is its files
    }
    const std::string path = Join(command, app->m_sSetupFile);
    if (path.empty())
        return RefuseOutsidePath(id, app->m_sSetupFile);
    g_log.Write(XmlLogInformation, "Starting application installation. (ID: " + id + ", '" +
                                       SetupCommand(Shown(path)) + "')");
    // The value is lowercased first, so "Yes" and "YES" also ask for a restart; RunSetup can only
    // turn this on, never off.
    bool reboot = tw::ToLower(app->m_sReboot) == "yes";
    if (!RunSetup(id, path, app->m_sSetupParameter, &reboot)) {
        tw::web::ReportSessionStatus(id, "if", 1);
        g_log.Write(XmlLogError, "Application installation failed! (ID: " + id + ")");
        return false;
    }
    tw::web::ReportSessionStatus(id, "if", 0);
    g_log.Write(XmlLogInformation, "Application installation was successful. (ID: " + id + ")");
    if (reboot) {
        m_run.SetRebootRequired(true);
        NoteReboot();
    }
    return true;
}

// This is the timeout handed to InstallAndWait; without a configuration the class's default
// applies, and 0 from either source means no limit.
int CInstallRun::SetupTimeoutSeconds() const {
    return m_pConfig ? m_pConfig->GetSetupTimeoutSeconds()
                     : CTarnwellConfig::kDefaultSetupTimeoutSeconds;
}

// Always returns false, so callers can end with return RefuseOutsidePath(...); it records the
// problem, logs an error and reports status 1 for the package.
bool CInstallRun::RefuseOutsidePath(const std::string& sPackageID, const std::string& sName) {
    NoteProblem("it names the file '" + sName + "', which is not inside its package folder");
    g_log.Write(XmlLogError, "Package " + sPackageID + " names the file '" + sName +
                                 "', which is not inside its package folder; not installed.");
    tw::web::ReportSessionStatus(sPackageID, "if", 1);
    return false;
}

// Returns false when InstallAndWait fails, which covers a program that did not start and one ended
// at the timeout; the settle time is 20 seconds without a configuration. After that, only
// installer packages are judged by their exit code. For example, exit 3010 gives true and sets
// *pReboot, and exit 5 gives false with a logged error, while a plain setup program ending with 5
// still gives true.
bool CInstallRun::RunSetup(const std::string& sPackageID, const std::string& sPath,
                           const std::string& sParameters, bool* pReboot) {
    const bool msi = IsMsi(sPath);
    uint32_t exitCode = 0;
    if (!CInstallation::InstallAndWait(SetupCommand(sPath), sParameters,
                                       m_pConfig ? m_pConfig->GetSetupSettleSeconds() : 20,
                                       &exitCode, SetupTimeoutSeconds())) {
        NoteProblem("its setup program could not be run to its end");
        return false;
    }
    // The code is noted before any judging, so it is recorded even when it counts as a failure
    // below.
    NoteExitCode(exitCode);
    if (!msi) {
        // Makers' setup programs share no meaning of their exit codes: a number is noted only.
        if (exitCode != 0) {
            g_log.Write(XmlLogWarning, tw::Format("The setup program of package %s ended with "
                                                  "code %u; it counts as installed.",
                                                  sPackageID.c_str(), exitCode));
        }
        return true;
    }
    // The installer service's own codes: success, and success that needs a restart.
    if (exitCode == kMsiRebootRequired || exitCode == kMsiRebootInitiated)
        *pReboot = true;
    if (exitCode == 0 || exitCode == kMsiRebootRequired || exitCode == kMsiRebootInitiated)
        return true;
    g_log.Write(XmlLogError, tw::Format("msiexec.exe ended with code %u for package %s.", exitCode,
                                        sPackageID.c_str()));
    return false;
}

// Installs a driver one of two ways. When a setup file is named, it runs through RunSetup exactly
// as an application would; otherwise the INF file is installed for the package's hardware ID.
// IsPrepared is checked before any path is built. Success reports status 0 and failure status 1,
// and a restart asked for by either route is recorded on the run.
bool CInstallRun::InstallDriver(CPackageDriver* pPackage) {
    if (!pPackage || !m_pConfig)
        return false;
    const std::string id = pPackage->GetID();
    TRACE_FUNCTION_ARGS("CTarnwell::InstallDriver",
                        "Package ID: %s, PackageName: %s, InstallationFile: %s", id.c_str(),
                        pPackage->GetName().c_str(), pPackage->m_sInstallationFile.c_str());
    if (!IsPrepared(pPackage))
        return false;
    const std::string base = Join(m_pConfig->GetExtractionPath(), id);
    bool result = false;
    if (!pPackage->m_sSetupFile.empty()) {
        const std::string path = Join(base, pPackage->m_sSetupFile);
        if (path.empty())
            return RefuseOutsidePath(id, pPackage->m_sSetupFile);
        g_log.Write(XmlLogInformation, "Starting setup installation of driver: " + id + " " +
                                           SetupCommand(Shown(path)));
        // The lowercased value is written back into the package, so later readers of m_sReboot see
        // it in lower case.
        pPackage->m_sReboot = tw::ToLower(pPackage->m_sReboot);
        bool reboot = pPackage->m_sReboot == "yes";
        if (RunSetup(id, path, pPackage->m_sSetupParameter, &reboot)) {
            tw::web::ReportSessionStatus(id, "if", 0);
            g_log.Write(XmlLogInformation,
                        "Setup installation of driver was successful. (ID: " + id + ")");
            if (reboot) {
                m_run.SetRebootRequired(true);
                NoteReboot();
            }
            result = true;
        } else {
            tw::web::ReportSessionStatus(id, "if", 1);
            g_log.Write(XmlLogError, "Setup installation of driver failed! (ID: " + id + ")");
        }
        TRACE_LEAVE("%d", result ? 1 : 0);
        return result;
    }
    // This is the INF route. The word only labels log lines, while the same 64-bit test also helps
    // pick the installer below.
    const bool windows64 = COsDetect::Is64();
    const std::string word = windows64 ? "64-bit" : "32-bit";
    const std::string inf = Join(base, pPackage->m_sInstallationFile);
    if (inf.empty())
        return RefuseOutsidePath(id, pPackage->m_sInstallationFile);
    const std::string hardwareId = pPackage->GetPCIID();
    g_log.Write(XmlLogInformation, "Starting " + word + " Inf driver installation: " + id + " " +
                                       Shown(inf) + ", PciId: " + hardwareId);
    bool reboot = false;
    // A 32-bit process on 64-bit Windows cannot update drivers itself: the helper does it.
    if (windows64 && !tw::port::Platform::Get().systemInfo().OsVersion().processIs64Bit)
        result = TarnwellCore64::Instance().InstallInf(inf, hardwareId, &reboot);
    else
        result = CInfInstaller::Install(hardwareId, inf, &reboot);
    if (result) {
        // Waits only after a successful INF install, turning seconds into milliseconds (5 becomes
        // 5000); zero or a negative setting skips the wait.
        if (m_pConfig->GetInfSettleSeconds() > 0) {
            tw::port::Platform::Get().systemInfo().Sleep(
                static_cast<uint32_t>(m_pConfig->GetInfSettleSeconds()) * 1000u);
        }
        tw::web::ReportSessionStatus(id, "if", 0);
        g_log.Write(XmlLogInformation,
                    word + " Inf driver installation was successful. (ID: " + id + ")");
        if (reboot) {
            m_run.SetRebootRequired(true);
            NoteReboot();
        }
    } else {
        tw::web::ReportSessionStatus(id, "if", 1);
        g_log.Write(XmlLogError, word + " Inf driver installation failed! (ID: " + id + ")");
    }
    TRACE_LEAVE("%d", result ? 1 : 0);
    return result;
}

// Copies a downloaded update into the extraction folder plus update ID and points the update at
// the copy, so this must run before RunHotfixInstallation. The file name is whatever follows the
// last slash or backslash: "C:\dl\KB1.msu" gives "KB1.msu". A failure to create the folder is not
// checked here; only the copy decides the result.
bool CInstallRun::PrepareHotfix(CHotfix* pHotfix, const std::string& sExtractionFolder) {
    if (!pHotfix)
        return false;
    TRACE_FUNCTION_ARGS("CTarnwell::PrepareHotfix", "ID='%s', Path='%s'", pHotfix->GetID().c_str(),
                        pHotfix->GetPath().c_str());
    if (!DownloadArrived(pHotfix))
        return false;
    std::error_code ec;
    const std::string folder = Join(sExtractionFolder, pHotfix->GetID());
    fs::create_directories(tw::FsPath(folder), ec);
    std::string path = pHotfix->GetPath();
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string nativePath = tw::port::Platform::Get().shell().ToNativePath(path);
    bool copied = false;
    // This test is case-sensitive like IsMsi, so ".MSU" takes the single-file copy below.
    const bool msu = path.size() >= 4 && path.compare(path.size() - 4, 4, ".msu") == 0;
    if (msu && !IsInternetMode()) {
        // The update's folder comes along (an update may bring files beside it); its
        // contents land in the ID folder, where the update is run from.
        fs::path source = tw::FsPath(nativePath).parent_path();
        // Counts as copied only when the update file itself is in the ID folder afterwards, not
        // merely when the folder copy succeeded.
        copied = fs::is_directory(source, ec) &&
                 tw::CopyContentsReplacing(source, tw::FsPath(folder), ec) &&
                 fs::is_regular_file(tw::FsPath(folder) / tw::FsPath(name), ec);
    } else {
        copied = tw::CopyFileReplacing(tw::FsPath(nativePath),
                                       tw::FsPath(folder) / tw::FsPath(name), ec);
    }
    if (!copied) {
        TRACE_INTERNAL(tw::trace::kError, "Copying the update failed", "from='%s', to='%s'",
                       nativePath.c_str(), folder.c_str());
        return false;
    }
    // From here on the update's path is the copy, and that is what RunHotfixInstallation starts.
    pHotfix->SetPath(Join(folder, name));
    return true;
}

// Starts an update and waits for it: .msu files through wusa.exe, anything else directly. The
// result says only whether the program was started and its end observed within the timeout; the
// exit code is noted but never turns success into failure.
bool CInstallRun::RunHotfixInstallation(CHotfix* pHotfix) {
    const std::string id = pHotfix->GetID();
    if (!IsPrepared(pHotfix))
        return false;
    // The default is stored back into the update, so GetParameter also returns it afterwards.
    if (pHotfix->GetParameter().empty())
        pHotfix->SetParameter("/quiet /norestart");
    const std::string path = pHotfix->GetPath();
    const std::string parameter = pHotfix->GetParameter();
    const int settle = m_pConfig ? m_pConfig->GetSetupSettleSeconds() : 20;
    uint32_t exitCode = 0;
    bool ok;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".msu") == 0) {
        const std::string command = "wusa.exe " + Quoted(path);
        g_log.Write(XmlLogInformation, "Starting hotfix installation. (ID: " + id + ", 'wusa.exe " +
                                           Quoted(Shown(path)) + " " + parameter + "')");
        ok = CInstallation::InstallAndWait(command, parameter, settle, &exitCode,
                                           SetupTimeoutSeconds());
    } else {
        const std::string command = Quoted(path);
        g_log.Write(XmlLogInformation, "Starting hotfix installation. (ID: " + id + ", '" +
                                           Quoted(Shown(path)) + " " + parameter + "')");
        ok = CInstallation::InstallAndWait(command, parameter, settle, &exitCode,
                                           SetupTimeoutSeconds());
    }
    // When the end was not observed, there is no exit code to note.
    if (ok)
        NoteExitCode(exitCode);
    tw::web::ReportSessionStatus(id, "if", ok ? 0 : 1);
    if (ok)
        g_log.Write(XmlLogInformation, "Hotfix installation was successful. (ID: " + id + ")");
    else
        g_log.Write(XmlLogError, "Hotfix installation failed! (ID: " + id + ")");
    return ok;
}

// Announces the update with its number and count, then installs it through Recorded. m_pInstalling
// is set first and still points at this update afterwards. On success the restart is noted inside
// the lambda and the run's reboot flag is set once Recorded returns true; on failure the update's
// description goes with the failure message.
void CInstallRun::InstallHotfix(CHotfix* pHotfix, int nNumber, int nCount) {
    TRACE_FUNCTION("CTarnwell::InstallHotfix");
    if (!pHotfix) {
        TRACE_INTERNAL(tw::trace::kError, "Error: Software Not Found.", "%s", "");
        return;
    }
    m_pInstalling = pHotfix;
    Send(HotfixInstallationInit, {pHotfix->GetID(), nNumber, nCount});
    // An installed update always asks for a restart.
    auto install = [&] {
        const bool installed = RunHotfixInstallation(pHotfix);
        if (installed)
            NoteReboot();
        return installed;
    };
    if (Recorded(pHotfix, install)) {
        Send(HotfixInstallationFinished);
        m_run.SetRebootRequired(true);
    } else {
        Send(HotfixInstallationFailed, {pHotfix->GetDescription()});
    }
}

// Returns false both when restore points are off or there is no configuration and when the
// platform call fails, so the caller cannot tell these apart.
bool CInstallRun::SetSystemRestorePoint() {
    const bool enabled = m_pConfig && m_pConfig->IsSystemRestoreEnabled();
    TRACE_FUNCTION_ARGS("CTarnwell::SetSystemRestorePoint", "IsSystemRestoreEnabled: %s",
                        enabled ? "true" : "false");
    if (!enabled)
        return false;
    return tw::port::Platform::Get().power().SetRestorePoint("Tarnwell");
}
