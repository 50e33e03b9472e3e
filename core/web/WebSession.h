#pragma once
// The reports to the maker's session service: one session start per process describing the
// machine, then a status per downloaded or installed package. Their answers are not used.
#include <map>
#include <string>

#include "CoreApi.h"

class CTarnwellWebSession {
public:
    static CTarnwellWebSession& Instance();

    void Start();
    void SendStatus(const std::string& sPackageID, const std::string& sType, long long nValue);
    static std::string CreateSessionID();
    // The REG_SZ values of the InstalledPackages key, cut at 4000 characters.
    static std::string InstalledPackagesText();
    std::string CallWebService(const std::string& function,
                               const std::map<std::string, std::string>& parameters);

    bool IsStarted() const { return m_bStarted; }
    // A service that let a report run out of its time is not asked again in this process.
    bool IsGivenUp() const { return m_bGivenUp; }
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }

private:
    CTarnwellWebSession() = default;
    bool m_bStarted = false;
    bool m_bEnabled = true;
    bool m_bGivenUp = false;
    std::string m_sSessionID;
};

namespace tw::web {

// A package's status for the web session: "if" install finished, "ds"/"df" download
// started/finished, with the code of the step. A report that cannot be sent changes nothing of
// the step it describes: it is noted in the XML log.
void ReportSessionStatus(const std::string& sPackageID, const char* sType, long long nCode);

}  // namespace tw::web
