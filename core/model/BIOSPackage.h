#pragma once
// The BIOS update the maker's service offers for this machine, as a package of the install list.
#include <cstdint>
#include <string>

#include "CoreApi.h"
#include "model/PackageEx.h"

// What an offer says of its update beyond the package's ID, name and SHA-256.
struct BIOSOfferDetails {
    std::string versionMajor, versionMinor, url, date, messageBefore, messageAfter;
    uint32_t fileSize = 0;
    bool updateOnReboot = false;
};

class TW_CORE_API CBIOSPackage : public CPackageEx {
public:
    explicit CBIOSPackage(BIOSOfferDetails details = {})
        : CPackageEx(PackageBios), m_details(std::move(details)) {
        const std::string& d = m_details.date;
        if (d.size() == 8)
            m_sDateFormatted = d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4);
    }

    const std::string& GetVersionMajor() const { return m_details.versionMajor; }
    const std::string& GetVersionMinor() const { return m_details.versionMinor; }
    const std::string& GetUrl() const { return m_details.url; }
    const std::string& GetDate() const { return m_details.date; }
    // "dd.mm.yyyy" of an eight-character "yyyymmdd" date, else empty.
    const std::string& GetDateFormatted() const { return m_sDateFormatted; }
    uint32_t GetFileSize() const { return m_details.fileSize; }
    const std::string& GetMessageBefore() const { return m_details.messageBefore; }
    const std::string& GetMessageAfter() const { return m_details.messageAfter; }
    bool IsUpdateOnReboot() const { return m_details.updateOnReboot; }

private:
    BIOSOfferDetails m_details;
    std::string m_sDateFormatted;
};
