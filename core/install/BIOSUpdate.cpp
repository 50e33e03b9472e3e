/*
 * Reads the BIOS update offer from an XML document. CBIOSUpdate::LoadFile parses the file with the
 * depth-limited loader, and LoadXml picks the first BIOSPackage element anywhere below a
 * BIOSPackages element. CBIOSPackage::LoadFromXml then copies that element's children into the
 * package's fields. Each load first drops the previous offer, so a missing, broken or incomplete
 * offer leaves none; only a complete package is kept.
 */
#include "install/BIOSUpdate.h"

#include <cctype>
#include <climits>

#include <pugixml.hpp>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/PathFunctions.h"
#include "engine/XmlDocument.h"
#include "engine/XmlLog.h"

bool CBIOSPackage::LoadFromXml(const pugi::xml_node& package) {
    TRACE_FUNCTION("CBIOSPackage::LoadFromXml");
    // The two arrays pair up by index; all nine elements must exist, though their text may be
    // empty.
    std::string values[9];
    const char* names[9] = {"PackageID", "Name", "VersionMajor",   "VersionMinor", "Date",
                            "Url",       "Size", "UpdateOnReboot", "MessageBefore"};
    for (int i = 0; i < 9; ++i) {
        pugi::xml_node element = package.child(names[i]);
        if (!element) {
            g_log.Write(XmlLogError, std::string("The BIOS update offer lacks the element ") +
                                         names[i] + "; no BIOS update is offered.");
            TRACE_LEAVE("%s", "false");
            return false;
        }
        values[i] = element.text().get();
    }
    // The ID names the package's folders later, so an unsafe one refuses the offer; only its first
    // 64 characters are logged.
    if (!tw::IsSafePackageId(values[0])) {
        g_log.Write(XmlLogError, "The BIOS update offer names the package ID '" +
                                     values[0].substr(0, 64) +
                                     "', which is no valid ID; no BIOS update is offered.");
        TRACE_LEAVE("%s", "false");
        return false;
    }
    SetID(values[0]);
    SetName(values[1]);  // the program's text is UTF-8 already
    m_sVersionMajor = values[2];
    m_sVersionMinor = values[3];
    m_sDate = values[4];
    m_sUrl = values[5];
    if (!values[6].empty()) {
        // A size that is no number, or too large, counts as unknown.
        unsigned long long size = 0;
        bool number = true;
        // Digits stop accumulating once the value passes UINT32_MAX, so the multiplication cannot
        // overflow; '4294967296' reaches 4294967296 and gives 0, as does '12a'.
        for (char c : values[6]) {
            number = number && std::isdigit(static_cast<unsigned char>(c));
            size = number && size <= UINT32_MAX ? size * 10 + static_cast<unsigned>(c - '0') : size;
        }
        m_nFileSize = number && size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
    }
    m_bUpdateOnReboot = tw::EqualsNoCase(values[7], "true");
    m_sMessageBefore = values[8];
    SetSha256(package.child("Sha256").text().get());  // optional
    m_sMessageAfter = package.child("MessageAfter").text().get();
    // Characters 6-7, 4-5 and 0-3 are reordered, so '12345678' becomes '78.56.1234'; any other
    // length gives empty.
    m_sDateFormatted = m_sDate.size() == 8 ? m_sDate.substr(6, 2) + "." + m_sDate.substr(4, 2) +
                                                 "." + m_sDate.substr(0, 4)
                                           : std::string();
    std::string description = GetName();
    if (!m_sVersionMajor.empty() || !m_sVersionMinor.empty())
        description += " Version";
    if (!m_sVersionMajor.empty())
        description += " " + m_sVersionMajor;
    if (!m_sVersionMinor.empty())
        description += (m_sVersionMajor.empty() ? "" : " -") + std::string(" ") + m_sVersionMinor;
    SetDescription(description);
    TRACE_LEAVE("%s", "true");
    return true;
}

bool CBIOSUpdate::LoadXml(const pugi::xml_document& document) {
    TRACE_FUNCTION("CBIOSUpdate::LoadXml");
    m_pPackage.reset();
    pugi::xml_node node = document.select_node("//BIOSPackages/BIOSPackage").node();
    if (!node)
        return true;  // no offer
    auto package = std::make_unique<CBIOSPackage>();
    if (package->LoadFromXml(node))
        m_pPackage = std::move(package);
    return true;
}

bool CBIOSUpdate::LoadFile(const std::string& path) {
    m_pPackage.reset();
    pugi::xml_document document;
    std::string problem;
    if (!tw::xml::LoadFile(document, path, &problem)) {
        g_log.Write(XmlLogError, "Could not load " + path + ": " + problem);
        return false;
    }
    return LoadXml(document);
}
