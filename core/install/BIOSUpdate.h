#pragma once
// The BIOS update the maker's service offers for this machine: the package read from
// BIOSUpdate.xml and the object that holds the current offer.
#include <cstdint>
#include <memory>
#include <string>

#include "CoreApi.h"
#include "scan/PackageEx.h"

namespace pugi {
class xml_node;
class xml_document;
}  // namespace pugi

class TW_CORE_API CBIOSPackage : public CPackageEx {
public:
    CBIOSPackage() : CPackageEx(PackageBios) {}

    // Reads one BIOSPackage element; false at the first missing required element.
    bool LoadFromXml(const pugi::xml_node& package);

    const std::string& GetVersionMajor() const { return m_sVersionMajor; }
    const std::string& GetVersionMinor() const { return m_sVersionMinor; }
    const std::string& GetUrl() const { return m_sUrl; }
    const std::string& GetDate() const { return m_sDate; }
    // "dd.mm.yyyy" of an eight-character "yyyymmdd" date, else empty.
    const std::string& GetDateFormatted() const { return m_sDateFormatted; }
    uint32_t GetFileSize() const { return m_nFileSize; }
    const std::string& GetMessageBefore() const { return m_sMessageBefore; }
    const std::string& GetMessageAfter() const { return m_sMessageAfter; }
    bool IsUpdateOnReboot() const { return m_bUpdateOnReboot; }

private:
    std::string m_sVersionMajor, m_sVersionMinor, m_sUrl, m_sDate, m_sDateFormatted;
    std::string m_sMessageBefore, m_sMessageAfter;
    uint32_t m_nFileSize = 0;
    bool m_bUpdateOnReboot = false;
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
    // Runs the flash tool's error-text command and finds the text of `iErrorLevel`; true when
    // the tool ran (the message may be empty).
    static bool GetRomtideErrorMessage(const std::string& sRomtidePath, int iErrorLevel,
                                       std::string* message);

private:
    std::unique_ptr<CBIOSPackage> m_pPackage;
};
