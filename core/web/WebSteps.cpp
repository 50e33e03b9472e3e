// The engine's web mode as the front ends see it: forwards to its web client, with what the
// client needs of the rest of the engine; the person's permission for web scans.
#include <fstream>

#include "Utf8Path.h"
#include "engine/Tarnwell.h"
#include "engine/TarnwellConfig.h"

namespace {
constexpr const char* kWebStatusFile = "webstatus.dat";
}  // namespace

void CTarnwell::LoadTarnwellWebServiceUrls(const std::string& sDirectory) {
    m_web.LoadUrls(sDirectory,
                   m_pConfig ? m_pConfig->GetWebServiceUrlKey() : kDefaultWebServiceUrlKey);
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
    return m_web.IsHELog(XmlDownloadFolder());
}

std::string CTarnwell::GetTarnwellInstantUrl() {
    return m_web.InstantUrl(XmlDownloadFolder());
}

std::string CTarnwell::GetTarnwellSetupUrl() {
    return m_web.SetupUrl(XmlDownloadFolder());
}

std::string CTarnwell::GetHttpUserAgentString() {
    return m_web.UserAgent(m_eExecutableType == ExecutableGui);
}

eResult CTarnwell::GetXMLFromInternet() {
    CWebClient::CatalogRequest request;
    request.config = m_pConfig.get();
    request.biosUpdate = m_pConfig ? GetBIOSUpdate() : nullptr;
    request.xmlFolder = XmlDownloadFolder();
    if (m_bInstalledRunning && IsInternetMode())
        request.blockedScanResultPath = GetScanResultFilePath();
    request.catalogArrived = [this] { FindXmlDB("twmain.xml"); };
    const eResult result = m_web.FetchCatalog(request);
    if (result == ResultCancelled)
        m_eStatus = StatusIdle;  // as every cancel check of the engine leaves it
    return result;
}
