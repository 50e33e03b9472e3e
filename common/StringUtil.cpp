/*
 * ASCII-only text helpers: case folding touches just A–Z and a–z, so the bytes of UTF-8 sequences
 * pass through unchanged. Every case-insensitive comparison funnels through EqualsNoCase. Trim
 * strips the six C whitespace characters from the ends, and Format sizes its output with a first
 * vsnprintf pass before filling it with a second.
 */
#include "StringUtil.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace tw {
namespace {
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

char ToLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToLower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ToLowerAscii);
    return out;
}

std::string ToUpper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ToUpperAscii);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ToLowerAscii(x) == ToLowerAscii(y);
           });
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::string_view s, std::string_view what, size_t from) {
    if (what.size() > s.size())
        return std::string_view::npos;
    // A `from` beyond the last possible start fails the loop test at once and yields npos.
    for (size_t i = from; i + what.size() <= s.size(); ++i) {
        if (EqualsNoCase(s.substr(i, what.size()), what))
            return i;
    }
    return std::string_view::npos;
}

std::string Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

std::string TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    // Advancing past the inserted text keeps it from being searched again: replacing "a" with "aa"
    // in "aa" gives "aaaa" and stops.
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size()) {
        s.replace(pos, from.size(), to);
    }
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes its va_list, so the measuring pass uses a copy and the writing
    // pass uses the original.
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count, from a format the runtime rejects, gives an empty string. The second pass
    // is given size()+1 bytes so its terminator lands in the string's closing slot.
    std::string out(needed > 0 ? static_cast<size_t>(needed) : 0, '\0');
    if (needed > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

}  // namespace tw
