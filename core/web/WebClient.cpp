// The engine's web client: the service endpoints, and the sequence that brings the catalog of
// this machine from the maker's service.
#include "web/WebClient.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/RunState.h"
#include "platform/Platform.h"
#include "public/BIOSUpdate.h"
#include "public/MD5.h"
#include "public/OsDetect.h"
#include "public/Support.h"
#include "public/TarnwellConfig.h"
#include "public/WMI.h"
#include "public/XmlLog.h"
#include "web/Http.h"
#include "web/WebService.h"
#include "web/WebSession.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kDefaultServiceUrl = "https://tarnwell.veyra.example/Tarnwell/Tarnwell.asmx";
constexpr const char* kDefaultSessionUrl =
    "https://tarnwell.veyra.example/Tarnwell/TarnwellSession.asmx";
constexpr const char* kUrlFile = "TarnwellWebServiceUrls.dat";

// Zero-padded year-month-day, so comparing these texts orders them as dates.
std::string Today() {
    tw::port::LocalTime t = tw::port::Platform::Get().systemInfo().Now();
    return tw::Format("%04d-%02d-%02d", t.year, t.month, t.day);
}
}  // namespace

void CWebClient::LoadUrls(const std::string& sDirectory, const std::string& key) {
    TRACE_FUNCTION("CTarnwell::LoadTarnwellWebServiceUrls");
    // The defaults are set first, so every early return below leaves them in force.
    m_sServiceUrl = kDefaultServiceUrl;
    m_sSessionUrl = kDefaultSessionUrl;
    m_bCustomUrl = false;
    const std::string path = sDirectory + "/" + kUrlFile;
    std::error_code ec;
    if (!fs::exists(tw::FsPath(path), ec))
        return;
    std::ifstream in(tw::FsPath(path), std::ios::binary);
    if (!in) {
        TRACE_INTERNAL(tw::trace::kWarning, "TarnwellWebServiceUrls file could not be opened.",
                       "%s", path.c_str());
        return;
    }
    std::vector<std::string> lines;
    // Only the first four lines count. A trailing carriage return is cut, so files with Windows
    // line ends read the same.
    for (std::string line; lines.size() < 4 && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TRACE_INTERNAL(tw::trace::kVerbose, "", "line %d: %s", static_cast<int>(lines.size() + 1),
                       line.c_str());
        lines.push_back(line);
    }
    if (lines.size() < 4)
        return;
    // The fourth line must equal the MD5 of the service URL, the session URL, the key and the
    // expiry line joined in that order, so changing any line or the key rejects the file.
    const std::string hash = MD5::Calculate(lines[0] + lines[1] + key + lines[2]);
    if (hash != lines[3]) {
        TRACE_INTERNAL(tw::trace::kWarning, "Incorrect hash!", "expected: %s is: %s", hash.c_str(),
                       lines[3].c_str());
        return;
    }
    // A text comparison of two zero-padded dates; the expiry day itself still passes, since only a
    // later day is greater.
    if (Today() > lines[2]) {
        TRACE_INTERNAL(tw::trace::kWarning, "Expired!", "current date: %s expiration date: %s",
                       Today().c_str(), lines[2].c_str());
        return;
    }
    m_sServiceUrl = lines[0];
    m_sSessionUrl = lines[1];
    m_bCustomUrl = true;
}

// Unlike the two calls below, this answer is not kept: each call asks the service again.
bool CWebClient::IsHELog(const std::string& xmlFolder) {
    return CWebService(m_sServiceUrl, xmlFolder).IsHELog();
}

std::string CWebClient::InstantUrl(const std::string& xmlFolder) {
    TRACE_FUNCTION("CTarnwell::GetTarnwellInstantUrl");
    return Remembered("CF6", xmlFolder, &m_sInstantUrl);
}

std::string CWebClient::SetupUrl(const std::string& xmlFolder) {
    TRACE_FUNCTION("CTarnwell::GetTarnwellSetupUrl");
    return Remembered("DLS", xmlFolder, &m_sSetupUrl);
}

// A service call's answer asked for once and kept; after a failure it is asked for again.
std::string CWebClient::Remembered(const char* method, const std::string& xmlFolder,
                                   std::string* answer) {
    TRACE_FUNCTION("CWebClient::Remembered");
    // An empty answer counts as not yet asked, so an empty reply is asked for again on the next
    // call. After a failure the empty string is returned.
    if (answer->empty()) {
        try {
            *answer = CWebService(m_sServiceUrl, xmlFolder).CallWebService(method);
        } catch (const std::exception& e) {
            TRACE_INTERNAL(tw::trace::kError, "Service call failed", "%s: %s", method, e.what());
        }
    }
    return *answer;
}

namespace {
std::atomic<CWebClient*> s_active{nullptr};
}  // namespace

CWebClient::CWebClient(CRunState& run) : m_run(run) {
    // The newest client becomes the active one, replacing any earlier one.
    s_active = this;
}

CWebClient::~CWebClient() {
    CWebClient* self = this;
    // Cleared only while it still points at this client, so destroying an older client leaves a
    // newer one active.
    s_active.compare_exchange_strong(self, nullptr);
}

CWebClient& CWebClient::Active() {
    if (CWebClient* client = s_active)
        return *client;
    // Made once, on first use while no client is active, and kept until the program ends.
    static CRunState idle;
    static CWebClient defaults(idle);
    return defaults;
}

bool CWebClient::IsInternetMode() const {
    return m_pConfig && m_pConfig->IsInternetMode();
}

std::string CWebClient::UserAgent() {
    // The agent text is built on the first call and returned unchanged afterwards, so a later
    // Configure with another interactive mode does not alter it.
    const bool gui = m_bInteractive;
    if (!m_sUserAgent.empty())
        return m_sUserAgent;
    const std::string& product = CWMI::GetComputerSystemProductName();
    const std::string& board = CWMI::GetBaseBoardProduct();
    const std::string& serial = CWMI::GetSerialNumber();
    // Only the first four characters of the serial go in; a shorter serial goes in whole.
    m_sUserAgent = std::string("Tarnwell") + (gui ? " (GUI)" : " (CMD)") + " " +
                   CSupport().GetProductVersionString() + " (" + product + ";" + board + ";" +
                   serial.substr(0, 4) + ")";
    return m_sUserAgent;
}

eResult CWebClient::FetchCatalog(const CatalogRequest& request) {
    TRACE_FUNCTION("CTarnwell::GetXMLFromInternet");
    m_sLastFailureMessage.clear();
    m_run.Send(CheckingInternetConnection, {});
    // The connectivity check runs only with proxy type 0, which is also the value used without a
    // configuration; any other type goes straight to the service.
    const int proxyType = request.config ? request.config->GetProxyType() : 0;
    if (proxyType == 0 && !tw::port::Platform::Get().systemInfo().IsInternetConnected())
        return ResultNoInternetConnection;
    if (m_run.CancelRequested())
        return ResultCancelled;
    try {
        CWebService service(m_sServiceUrl, request.xmlFolder);
        bool enabled = service.IsServiceEnabled();
        m_run.Send(CheckingInternetConnectionFinished, {});
        if (!enabled)
            return ResultWebServiceDisabled;
        // The session starts only once the service reports itself enabled.
        CTarnwellWebSession::Instance().Start();
        if (service.IsDownloadDenied())
            return ResultDownloadDenied;
        if (m_run.CancelRequested())
            return ResultCancelled;
        const std::string version = CSupport().GetProductVersionString();
        // A blocked version ends the sequence. First it leaves for the notifier a scan result with
        // a single package entry, replacing any earlier file at that path.
        if (service.IsVersionBlocked(version)) {
            if (!request.blockedScanResultPath.empty()) {
                std::ofstream out(tw::FsPath(request.blockedScanResultPath),
                                  std::ios::binary | std::ios::trunc);
                out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellScanResult>\n  "
                       "<Packages>\n    <Package ID=\"Tarnwell\" />\n  </Packages>\n"
                       "</TarnwellScanResult>";
            }
            return ResultVersionBlocked;
        }
        // Versions are compared as text. A newer one is announced, and the run stops when Send
        // returns false.
        if (version < service.GetCurrentTarnwellVersion() &&
            !m_run.Send(NewTWVersionAvailable, {})) {
            return ResultNewVersionStop;
        }
        m_run.Send(StartingSystemIdentification, {});
        const std::string name =
            service.GetSystemName(CWMI::GetBaseBoardProduct(), CWMI::GetSerialNumber(),
                                  CWMI::GetOperatingSystemCaption());
        if (name.empty())
            return ResultSystemNotSupported;
        if (m_run.CancelRequested())
            return ResultCancelled;
        m_run.Send(SetSystemName, {name});
        TRACE_INTERNAL(tw::trace::kInfo, "Downloading XML started.", "%s", "");
        service.GetXmlCatalog(CWMI::GetBaseBoardProduct(), COsDetect::GetShortName());
        if (m_run.CancelRequested())
            return ResultCancelled;
        m_run.Send(DownloadingXmlCatalogFinished, {});
        if (request.catalogArrived)
            request.catalogArrived();
        // A failure of the BIOS offer is logged but leaves the catalog fetch a success.
        try {
            if (request.config && request.biosUpdate)
                service.GetBIOSUpdates(*request.config, *request.biosUpdate);
            TRACE_INTERNAL(tw::trace::kInfo, "Downloading XML finished.", "%s", "");
        } catch (const std::exception& e) {
            // The offer's reader names its own fault; a failed call is named here.
            if (request.biosUpdate && request.biosUpdate->WhyNoOffer() == eNoBiosOffer::QueryFailed)
                request.biosUpdate->Withhold(eNoBiosOffer::QueryFailed, e.what());
            g_log.Write(XmlLogError, std::string("Could not load BIOSUpdate.xml!\n") + e.what());
            TRACE_INTERNAL(tw::trace::kError, "Downloading XML failed.", "%s", e.what());
        }
        return ResultSuccess;
    } catch (const tarnwell_webservice_exception& e) {
        // Only these two service codes get their own result; any other one reports no connection
        // with a fixed message.
        switch (e.code()) {
            case tarnwell_webservice_exception::SystemOperatingSystemNotFound:
                return ResultOsNotSupported;
            case tarnwell_webservice_exception::DownloadDenied:
                return ResultDownloadDenied;
            default:
                m_sLastFailureMessage = "Invalid parameter";
                return ResultNoWebServiceConnection;
        }
    } catch (const std::exception& e) {
        // Checked first, so an exception raised because of a cancel is reported as a cancel and
        // leaves no failure message.
        if (m_run.CancelRequested())
            return ResultCancelled;  // the call was ended by the cancel, not by the service
        m_sLastFailureMessage = e.what();
        return ResultNoWebServiceConnection;
    }
}
