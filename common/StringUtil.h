#pragma once
// Text helpers the system uses everywhere: case-insensitive comparison of names (ASCII case, as
// the system's file and registry names compare), trimming, printf-style formatting.
#include <string>
#include <string_view>
#include <vector>

#include "Compiler.h"

namespace tw {

char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
size_t FindNoCase(std::string_view s, std::string_view what, size_t from = 0);
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);
std::string Format(const char* format, ...) TW_PRINTF_FORMAT(1, 2);

}  // namespace tw
