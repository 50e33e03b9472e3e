/*
 * Reads a BIOS update offer from XML into m_pPackage, or records why there is none. LoadFile
 * parses the file and hands the document to LoadXml. LoadXml takes the first BIOSPackage under
 * BIOSPackages and builds it with ReadPackage. Withhold clears the package and sets the reason,
 * and LoadXml calls it first, so each load starts as NoOffer. LoadXml returns true even for an
 * unreadable offer; only a file that fails to load gives false.
 */
#include "public/BIOSUpdate.h"

#include <cctype>
#include <climits>

#include <pugixml.hpp>

#include "StringUtil.h"
#include "Trace.h"
#include "engine/PathFunctions.h"
#include "engine/XmlDocument.h"
#include "public/XmlLog.h"

namespace {

// Reads one BIOSPackage element; none at the first missing required element, and `problem`
// says why ("lacks the element Size").
std::unique_ptr<CBIOSPackage> ReadPackage(const pugi::xml_node& package, std::string* problem) {
    TRACE_FUNCTION("CBIOSPackage::LoadFromXml");
    // Indices matter below: 0 is the ID, 1 the name, 2 and 3 the version, 4 the date, 5 the URL, 6
    // the size, 7 the reboot flag and 8 the message. Each element must exist but may be empty.
    std::string values[9];
    const char* names[9] = {"PackageID", "Name", "VersionMajor",   "VersionMinor", "Date",
                            "Url",       "Size", "UpdateOnReboot", "MessageBefore"};
    for (int i = 0; i < 9; ++i) {
        pugi::xml_node element = package.child(names[i]);
        if (!element) {
            *problem = std::string("lacks the element ") + names[i];
            TRACE_LEAVE("%s", "false");
            return nullptr;
        }
        values[i] = element.text().get();
    }
    // The ID quoted in the problem text is cut to 64 characters.
    if (!tw::IsSafePackageId(values[0])) {
        *problem = "names the package ID '" + values[0].substr(0, 64) + "', which is no valid ID";
        TRACE_LEAVE("%s", "false");
        return nullptr;
    }
    BIOSOfferDetails details;
    details.versionMajor = values[2];
    details.versionMinor = values[3];
    details.date = values[4];
    details.url = values[5];
    if (!values[6].empty()) {
        // A size that is no number, or too large, counts as unknown.
        unsigned long long size = 0;
        bool number = true;
        // Growth stops once the value exceeds UINT32_MAX, so the 64-bit total cannot overflow.
        // "123" gives 123 and "12a" gives 0. "5000000000" passes the digit test but exceeds
        // UINT32_MAX, so it also gives 0.
        for (char c : values[6]) {
            number = number && std::isdigit(static_cast<unsigned char>(c));
            size = number && size <= UINT32_MAX ? size * 10 + static_cast<unsigned>(c - '0') : size;
        }
        details.fileSize = number && size <= UINT32_MAX ? static_cast<uint32_t>(size) : 0;
    }
    // Only "true", in any letter case, sets the flag.
    details.updateOnReboot = tw::EqualsNoCase(values[7], "true");
    details.messageBefore = values[8];
    // MessageAfter and Sha256 are optional, since pugixml gives empty text for a missing child.
    details.messageAfter = package.child("MessageAfter").text().get();
    auto result = std::make_unique<CBIOSPackage>(details);
    result->SetID(values[0]);
    result->SetName(values[1]);                               // the program's text is UTF-8 already
    result->SetSha256(package.child("Sha256").text().get());  // optional
    // With the name "X": versions 1 and 2 give "X Version 1 - 2", only minor 2 gives "X Version
    // 2", and neither gives just "X".
    std::string description = values[1];
    if (!details.versionMajor.empty() || !details.versionMinor.empty())
        description += " Version";
    if (!details.versionMajor.empty())
        description += " " + details.versionMajor;
    if (!details.versionMinor.empty())
        description +=
            (details.versionMajor.empty() ? "" : " -") + std::string(" ") + details.versionMinor;
    result->SetDescription(description);
    TRACE_LEAVE("%s", "true");
    return result;
}

}  // namespace

bool CBIOSUpdate::LoadXml(const pugi::xml_document& document) {
    TRACE_FUNCTION("CBIOSUpdate::LoadXml");
    Withhold(eNoBiosOffer::NoOffer);
    // Only the first matching element in document order is read, and further packages are ignored.
    // No match leaves the NoOffer state set above.
    pugi::xml_node node = document.select_node("//BIOSPackages/BIOSPackage").node();
    if (!node)
        return true;
    std::string problem;
    m_pPackage = ReadPackage(node, &problem);
    if (!m_pPackage) {
        g_log.Write(XmlLogError,
                    "The BIOS update offer " + problem + "; no BIOS update is offered.");
        // Withhold resets the already empty package and records the reason for callers.
        Withhold(eNoBiosOffer::Unreadable, "the offer " + problem);
    }
    return true;
}

void CBIOSUpdate::Withhold(eNoBiosOffer why, std::string detail) {
    m_pPackage.reset();
    m_whyNone = why;
    m_sNoOfferDetail = std::move(detail);
}

bool CBIOSUpdate::LoadFile(const std::string& path) {
    pugi::xml_document document;
    std::string problem;
    if (!tw::xml::LoadFile(document, path, &problem)) {
        g_log.Write(XmlLogError, "Could not load " + path + ": " + problem);
        Withhold(eNoBiosOffer::Unreadable, problem);
        return false;
    }
    return LoadXml(document);
}
