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

private:
    std::unique_ptr<CBIOSPackage> m_pPackage;
};
