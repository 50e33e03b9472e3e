#pragma once
// Loading the XML documents that come from outside (catalogs, descriptions, service answers):
// parsed leniently as before, but refused when nested deeper than any real one, so that a
// hostile file cannot exhaust the stack of whatever walks it afterwards.
#include <pugixml.hpp>

#include <string>

#include "CoreApi.h"

namespace tw::xml {

// Real catalogs and descriptions nest about ten levels.
inline constexpr size_t kMaxDepth = 256;

// The element depth of the document, counted without recursion; stops counting past `limit`.
size_t Depth(const pugi::xml_node& root, size_t limit = kMaxDepth + 1);

// Parses a file or a buffer into `document`; false with the reason in `problem` when it does
// not parse or nests deeper than kMaxDepth (the document is then empty).
bool LoadFile(pugi::xml_document& document, const std::string& path, std::string* problem);
bool LoadBuffer(pugi::xml_document& document, const std::string& text, std::string* problem);

}  // namespace tw::xml
