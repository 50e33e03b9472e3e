#pragma once
// The BIOS update offer of the maker's service: BIOSUpdate.xml read into the package it offers,
// held until it is flashed.
#include <cstdint>
#include <memory>
#include <string>

#include "CoreApi.h"
#include "model/BIOSPackage.h"

namespace pugi {
class xml_document;
}  // namespace pugi

// Why there is no offer.
enum class eNoBiosOffer {
    NotAsked,                  // the service was not asked (local mode)
    QueryFailed,               // the service could not be asked or gave no answer
    NoOffer,                   // the service offers none for this machine
    Unreadable,                // the offer is no XML or lacks what an offer needs
    BelowSecureUpdateMinimum,  // the installed BIOS is below its board's secure-update minimum
    DownloadDenied,            // the service denies downloads for this machine
};

class TW_CORE_API CBIOSUpdate {
public:
    // Takes the first BIOSPackage of the document as the current offer (none when it has none
    // or the package is incomplete). False only when the document cannot be queried at all.
    bool LoadXml(const pugi::xml_document& document);
    // Reads BIOSUpdate.xml; a broken file gives no offer and false.
    bool LoadFile(const std::string& path);
    CBIOSPackage* GetPackage() const { return m_pPackage.get(); }
    // A successful flash uses the offer up.
    void Consume() { m_pPackage.reset(); }
    // Drops any offer; `detail` says more of `why` in a sentence, when there is more to say.
    void Withhold(eNoBiosOffer why, std::string detail = {});
    // Meaningful while there is no offer.
    eNoBiosOffer WhyNoOffer() const { return m_whyNone; }
    const std::string& NoOfferDetail() const { return m_sNoOfferDetail; }

private:
    std::unique_ptr<CBIOSPackage> m_pPackage;
    eNoBiosOffer m_whyNone = eNoBiosOffer::NotAsked;
    std::string m_sNoOfferDetail;
};
