#pragma once
// Readers of package description files: which kind a document is, and its driver, application
// or hotfix content, for the running operating system and identified board.
#include <functional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "CoreApi.h"
#include "model/PackageDescription.h"
#include "model/PackageEx.h"

namespace tw::scan {

enum class DescriptionKind { None, Driver, Hotfix, Application };

// The element text as the catalog reader takes it: the node's text, trimmed.
std::string Text(const pugi::xml_node& node);
// Whether a description's package ID may name a folder; logs the refusal.
bool AcceptedPackageId(const std::string& id);
std::string ChildText(const pugi::xml_node& node, const char* name);
// The text of the node's n-th attribute (0-based) and whether it exists.
bool AttributeText(const pugi::xml_node& node, size_t index, std::string* value);

// Reads the named children in order into `fields`, stopping at the first missing one.
template <size_t N>
void ReadHeader(const pugi::xml_node& element, const char* const (&names)[N],
                std::string* const (&fields)[N]) {
    for (size_t i = 0; i < N; ++i) {
        pugi::xml_node child = element.child(names[i]);
        if (!child)
            return;
        *fields[i] = Text(child);
    }
}

DescriptionKind KindOf(const pugi::xml_document& document);

// The installation context a description is read in.
struct ReadContext {
    std::string osShortName;  // matched against OS elements without case
    std::string boardField;   // "WMI1".."WMI3" when the model was identified, else empty
    std::string boardValue;
    // When set, device entries whose ID no present device reports are left out (they can never
    // match); the first entry of an INFDATA always stays, as static packages show it.
    std::function<bool(std::string_view)> isPresentId;
    // When set, an application description refused because none of its systems is this one
    // says so here.
    bool* notForThisSystem = nullptr;
};

bool ReadDriverDescription(const pugi::xml_document& document, const ReadContext& context,
                           const std::string& parent, const std::string& type,
                           const std::string& method, DriverDescription* description);
bool ReadApplicationDescription(const pugi::xml_document& document, const ReadContext& context,
                                const std::string& parent, const std::string& type,
                                const std::string& method, CApplication* application);
bool ReadHotfixPackageId(const pugi::xml_document& document, std::string* packageId);

}  // namespace tw::scan
