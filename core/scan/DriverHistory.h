#pragma once
// The driver install history in the product key: a driver that was installed over the same
// installed driver before and came back is blocked when the settings say so.
#include <string>

namespace tw::scan {

// True when the history blocks the update of `hardwareId` from `oldDriverDate` to
// `newXmlDate`; notes whether a driver was blocked. `interactive`: a person may be asked to
// read the warning (else it goes to the XML log).
bool BlockDriverInstallByHistory(const std::string& hardwareId, const std::string& oldDriverDate,
                                 const std::string& newXmlDate, bool interactive);
// Counts one more installation of that update.
void UpdateDriverInstallHistory(const std::string& hardwareId, const std::string& oldDriverDate,
                                const std::string& newXmlDate);

}  // namespace tw::scan
