#pragma once
// Conversions between the program's narrow text (UTF-8) and the encodings files declare.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

// UTF-8 to UTF-16 code units; an invalid byte becomes U+FFFD.
TW_PORT_API std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
TW_PORT_API std::string Utf16ToUtf8(std::u16string_view text);
// Little-endian byte forms of the above (an odd trailing byte is dropped).
TW_PORT_API std::vector<uint8_t> Utf8ToUtf16LeBytes(std::string_view text);
TW_PORT_API std::string Utf16LeBytesToUtf8(const uint8_t* data, size_t size);
TW_PORT_API bool IsValidUtf8(std::string_view text);
// UTF-8 to ISO-8859-1; a character outside it becomes "?".
TW_PORT_API std::string Utf8ToLatin1(std::string_view text);
TW_PORT_API std::string Latin1ToUtf8(std::string_view text);
// Equal but for the case of ASCII letters, as the system compares names (keys, classes).
TW_PORT_API bool EqualsNoCaseAscii(std::string_view a, std::string_view b);

}  // namespace tw::port
