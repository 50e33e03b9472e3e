/*
 * Converts between UTF-8, UTF-16 (as code units or little-endian bytes) and Latin-1, all through
 * one decoder and one encoder. DecodeUtf8 advances an index over the input and turns each bad byte
 * into U+FFFD, so every conversion carries on past errors instead of failing. IsValidUtf8 uses the
 * same decoder and tells a real U+FFFD from a substituted one by how far the index moved.
 */
#include "platform/TextCodec.h"

#include <algorithm>
#include <cctype>

namespace tw::port {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at `i`; returns kReplacement and advances one byte when invalid.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte's high bits give the length: 110xxxxx means two bytes, 1110xxxx three, and
    // 11110xxx four. A stray continuation byte, or a byte of 0xF8 and up, falls to the else
    // branch.
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k) {
        // A truncated or broken sequence consumes only its lead byte, so the bytes after it are
        // decoded anew.
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, below 0x80, and gives U+FFFD, then a
    // second U+FFFD for the lone 80. Surrogate code points are refused here too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Each code point takes no more UTF-16 units than its UTF-8 bytes (four bytes give two units),
    // so this reserve is enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = DecodeUtf8(text, i);
        // For U+1F600 the subtraction leaves 0xF600, which gives the high unit D83D and the low
        // unit DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::vector<uint8_t> Utf8ToUtf16LeBytes(std::string_view text) {
    std::u16string wide = Utf8ToUtf16(text);
    std::vector<uint8_t> bytes;
    bytes.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

std::string Utf16LeBytesToUtf8(const uint8_t* data, size_t size) {
    std::u16string wide;
    wide.reserve(size / 2);
    // Low byte first. The i + 1 < size test drops an odd trailing byte.
    for (size_t i = 0; i + 1 < size; i += 2) {
        wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    return Utf16ToUtf8(wide);
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t before = i;
        char32_t cp = DecodeUtf8(text, i);
        // A genuine U+FFFD in the input consumes three bytes, so only a one-byte step at a
        // non-ASCII byte marks the text invalid.
        if (cp == kReplacement && i == before + 1 &&
            static_cast<unsigned char>(text[before]) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string Utf8ToLatin1(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = DecodeUtf8(text, i);
        // Invalid bytes decode to U+FFFD, which is above 0xFF, so they also become '?'.
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    }
    return out;
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        AppendUtf8(out, c);
    return out;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    // The sizes are compared first, so std::equal never reads past the end of b. The cast to
    // unsigned char keeps toupper defined for bytes of 0x80 and up; in the default C locale only
    // ASCII letters fold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace tw::port
