// Engine operations whose subsystems are still to come. Each answers the empty result its
// callers already handle: no catalog, no packages, nothing to install or download.
#include "Trace.h"
#include "engine/Tarnwell.h"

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
