// Engine operations whose subsystems are still to come. Each answers the empty result its
// callers already handle: no catalog, no packages, nothing to install or download.
#include "Trace.h"
#include "engine/Tarnwell.h"

#include <algorithm>

#include "engine/XmlLog.h"

eResult CTarnwell::GetXMLFromInternet() {
    TRACE_FUNCTION("CTarnwell::GetXMLFromInternet");
    m_sLastFailureMessage = "The web service client is not available in this version.\n";
    return ResultNoWebServiceConnection;
}
std::string CTarnwell::GetTarnwellInstantUrl() {
    return m_sInstantUrl;
}
std::string CTarnwell::GetTarnwellSetupUrl() {
    return m_sSetupUrl;
}
int CTarnwell::GetWebPermissionStatus() {
    return -1;
}
void CTarnwell::SetWebPermissionStatus(int) {}
bool CTarnwell::IsHELog() {
    return false;
}

// Until the installers come, the install list is kept and every package in it is reported as
// failed, so that no front end reports an installation that did not happen as a success.
bool CTarnwell::AddPackageToInstall(CPackageEx* pPackage, bool, bool) {
    if (!pPackage)
        return false;
    bool dependency = false;
    if (auto* driver = dynamic_cast<CPackageDriver*>(pPackage))
        dependency = !driver->m_sParentPackage.empty();
    if (auto* application = dynamic_cast<CPackageApplication*>(pPackage)) {
        dependency =
            application->Application() && !application->Application()->m_sParentPackageID.empty();
    }
    if (dependency)
        return false;
    if (std::find(m_installList.begin(), m_installList.end(), pPackage) == m_installList.end()) {
        m_installList.push_back(pPackage);
    }
    return true;
}

int CTarnwell::GetInstallPackageCount() const {
    return static_cast<int>(m_installList.size());
}

bool CTarnwell::Install() {
    TRACE_FUNCTION("CTarnwell::Install");
    int index = 0;
    const int count = static_cast<int>(m_installList.size());
    for (CPackageEx* package : m_installList) {
        if (CheckCancel())
            return false;
        ++index;
        g_log.Write(
            XmlLogError,
            "Package " + package->GetID() +
                " was not installed: installing packages is not available in this version.");
        switch (package->GetPackageType()) {
            case PackageDriver:
                SendStatusMessage(DriverInstallationInit, {package->GetID(), index, count});
                SendStatusMessage(DriverInstallationFailed);
                break;
            case PackageHotfix:
                SendStatusMessage(HotfixInstallationInit, {package->GetID(), index, count});
                SendStatusMessage(HotfixInstallationFailed, {package->GetDescription()});
                break;
            default:
                SendStatusMessage(SoftwareInstallationInit, {package->GetID(), index, count});
                SendStatusMessage(SoftwareInstallationFailed);
                break;
        }
    }
    return false;
}

void CTarnwell::ResetInstallationFiles() {
    m_installList.clear();
}
bool CTarnwell::StartDownload(bool) {
    return false;
}
int CTarnwell::GetDownloadPackageCount() const {
    return 0;
}
void CTarnwell::ResetDownloadFiles() {}
bool CTarnwell::SetSystemRestorePoint() {
    return false;
}
