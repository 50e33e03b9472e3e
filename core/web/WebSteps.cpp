// The engine's web mode: the service endpoints, the user's permission, and the sequence that
// brings the catalog of this machine from the maker's service.
#include <filesystem>
#include <fstream>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"
#include "engine/MD5.h"
#include "engine/Support.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"
#include "engine/XmlLog.h"
#include "platform/Platform.h"
#include "scan/OsDetect.h"
#include "scan/WMI.h"
#include "web/Http.h"
#include "web/WebService.h"
#include "web/WebSession.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kDefaultServiceUrl = "https://tarnwell.veyra.example/Tarnwell/Tarnwell.asmx";
constexpr const char* kDefaultSessionUrl =
    "https://tarnwell.veyra.example/Tarnwell/TarnwellSession.asmx";
constexpr const char* kUrlFile = "TarnwellWebServiceUrls.dat";
constexpr const char* kWebStatusFile = "webstatus.dat";

std::string Today() {
    tw::port::LocalTime t = tw::port::Platform::Get().systemInfo().Now();
    return tw::Format("%04d-%02d-%02d", t.year, t.month, t.day);
}
}  // namespace

void CTarnwell::LoadTarnwellWebServiceUrls(const std::string& sDirectory) {
    TRACE_FUNCTION("CTarnwell::LoadTarnwellWebServiceUrls");
    m_sWebServiceUrl = kDefaultServiceUrl;
    m_sWebServiceSessionUrl = kDefaultSessionUrl;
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
    for (std::string line; lines.size() < 4 && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        TRACE_INTERNAL(tw::trace::kVerbose, "", "line %d: %s", static_cast<int>(lines.size() + 1),
                       line.c_str());
        lines.push_back(line);
    }
    if (lines.size() < 4)
        return;
    const std::string key = m_pConfig ? m_pConfig->GetWebServiceUrlKey() : kDefaultWebServiceUrlKey;
    const std::string hash = MD5::Calculate(lines[0] + lines[1] + key + lines[2]);
    if (hash != lines[3]) {
        TRACE_INTERNAL(tw::trace::kWarning, "Incorrect hash!", "expected: %s is: %s", hash.c_str(),
                       lines[3].c_str());
        return;
    }
    if (Today() > lines[2]) {
        TRACE_INTERNAL(tw::trace::kWarning, "Expired!", "current date: %s expiration date: %s",
                       Today().c_str(), lines[2].c_str());
        return;
    }
    m_sWebServiceUrl = lines[0];
    m_sWebServiceSessionUrl = lines[1];
    m_bCustomUrl = true;
}

int CTarnwell::GetWebPermissionStatus() {
    if (!m_pConfig)
        return -1;
    std::ifstream in(tw::FsPath(m_pConfig->GetCommonDataFolder() + "/" + kWebStatusFile));
    if (!in)
        return -1;
    int value = 0;
    in >> value;
    return value == 1 ? 1 : 0;
}

void CTarnwell::SetWebPermissionStatus(int status) {
    if (!m_pConfig)
        return;
    std::ofstream out(tw::FsPath(m_pConfig->GetCommonDataFolder() + "/" + kWebStatusFile),
                      std::ios::binary | std::ios::trunc);
    out << (status ? "1" : "0");
}

std::string CTarnwell::XmlDownloadFolder() const {
    return GetExtractionPath() + "/download/xml";
}

bool CTarnwell::IsHELog() {
    return CWebService(m_sWebServiceUrl, XmlDownloadFolder()).IsHELog();
}

std::string CTarnwell::GetTarnwellInstantUrl() {
    TRACE_FUNCTION("CTarnwell::GetTarnwellInstantUrl");
    if (m_sInstantUrl.empty()) {
        try {
            m_sInstantUrl =
                CWebService(m_sWebServiceUrl, XmlDownloadFolder()).CallWebService("CF6");
        } catch (const std::exception& e) {
            TRACE_INTERNAL(tw::trace::kError, "CF6 failed", "%s", e.what());
        }
    }
    return m_sInstantUrl;
}

std::string CTarnwell::GetTarnwellSetupUrl() {
    TRACE_FUNCTION("CTarnwell::GetTarnwellSetupUrl");
    if (m_sSetupUrl.empty()) {
        try {
            m_sSetupUrl = CWebService(m_sWebServiceUrl, XmlDownloadFolder()).CallWebService("DLS");
        } catch (const std::exception& e) {
            TRACE_INTERNAL(tw::trace::kError, "DLS failed", "%s", e.what());
        }
    }
    return m_sSetupUrl;
}

eResult CTarnwell::GetXMLFromInternet() {
    TRACE_FUNCTION("CTarnwell::GetXMLFromInternet");
    m_sLastFailureMessage.clear();
    SendStatusMessage(CheckingInternetConnection);
    const int proxyType = m_pConfig ? m_pConfig->GetProxyType() : 0;
    if (proxyType == 0 && !tw::port::Platform::Get().systemInfo().IsInternetConnected())
        return ResultNoInternetConnection;
    if (CheckCancel())
        return ResultCancelled;
    try {
        CWebService service(m_sWebServiceUrl, XmlDownloadFolder());
        bool enabled = service.IsServiceEnabled();
        SendStatusMessage(CheckingInternetConnectionFinished);
        if (!enabled)
            return ResultWebServiceDisabled;
        CTarnwellWebSession::Instance().Start();
        if (service.IsDownloadDenied())
            return ResultDownloadDenied;
        if (CheckCancel())
            return ResultCancelled;
        const std::string version = CSupport().GetProductVersionString();
        if (service.IsVersionBlocked(version)) {
            if (m_bInstalledRunning && IsInternetMode()) {
                std::ofstream out(tw::FsPath(GetScanResultFilePath()),
                                  std::ios::binary | std::ios::trunc);
                out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<TarnwellScanResult>\n  "
                       "<Packages>\n    <Package ID=\"Tarnwell\" />\n  </Packages>\n"
                       "</TarnwellScanResult>";
            }
            return ResultVersionBlocked;
        }
        if (version < service.GetCurrentTarnwellVersion() &&
            !SendStatusMessage(NewTWVersionAvailable)) {
            return ResultNewVersionStop;
        }
        SendStatusMessage(StartingSystemIdentification);
        const std::string name =
            service.GetSystemName(CWMI::GetBaseBoardProduct(), CWMI::GetSerialNumber(),
                                  CWMI::GetOperatingSystemCaption());
        if (name.empty())
            return ResultSystemNotSupported;
        if (CheckCancel())
            return ResultCancelled;
        SendStatusMessage(SetSystemName, {name});
        TRACE_INTERNAL(tw::trace::kInfo, "Downloading XML started.", "%s", "");
        service.GetXmlCatalog(CWMI::GetBaseBoardProduct(), COsDetect::GetShortName());
        if (CheckCancel())
            return ResultCancelled;
        SendStatusMessage(DownloadingXmlCatalogFinished);
        FindXmlDB("twmain.xml");
        try {
            if (m_pConfig)
                service.GetBIOSUpdates(*m_pConfig, *GetBIOSUpdate());
            TRACE_INTERNAL(tw::trace::kInfo, "Downloading XML finished.", "%s", "");
        } catch (const std::exception& e) {
            g_log.Write(XmlLogError, std::string("Could not load BIOSUpdate.xml!\n") + e.what());
            TRACE_INTERNAL(tw::trace::kError, "Downloading XML failed.", "%s", e.what());
        }
        return ResultSuccess;
    } catch (const tarnwell_webservice_exception& e) {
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
        if (CheckCancel())
            return ResultCancelled;  // the call was ended by the cancel, not by the service
        m_sLastFailureMessage = e.what();
        return ResultNoWebServiceConnection;
    }
}
