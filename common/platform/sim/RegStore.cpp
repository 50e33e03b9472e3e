/*
 * Reads and writes registry-editor export text to and from an in-memory RegStore, and gives the
 * store its key and value operations. RegPathLess ignores case and sorts the backslash below every
 * printable character, so under that order each key's descendants directly follow it; EraseTree,
 * HasSubKeys and SubKeyNames scan forward from a key on that basis. ParseRegText empties the
 * store, strips or decodes a byte order mark, splits the text into lines and applies each [key]
 * and value line in order, stopping at the first error with its line number. FormatRegText walks
 * the keys in store order and writes each value in the quoted, dword or hex form.
 */
#include "platform/sim/RegStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/TextCodec.h"
#include "platform/WinTypes.h"

namespace tw::port::sim {
namespace {

// ParseRegText requires this as the first line that is not blank or a comment, and FormatRegText
// writes it first.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// The first component of every key path must match one of these, compared without regard to case.
constexpr std::string_view kRootNames[] = {"HKEY_CLASSES_ROOT",     "HKEY_CURRENT_CONFIG",
                                           "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                                           "HKEY_PERFORMANCE_DATA", "HKEY_USERS"};
constexpr size_t kHexLineWidth = 76;  // where the registry editor wraps long hex values
constexpr size_t kMaxKeyDepth = 512;  // the deepest key path Windows allows

// Folds case so that comparisons ignore it, and maps the backslash to 1, below space. For example
// "HKEY_USERS\A\B" sorts before "HKEY_USERS\A B", which keeps the whole subtree of A together.
int FoldChar(char c) {
    if (c == '\\')
        return 1;  // subkeys sort directly after their parent
    return std::toupper(static_cast<unsigned char>(c));
}

// Removes whitespace from both ends and returns a view into the same characters.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The text before the first backslash, or the whole path when it has none.
std::string_view RootOf(std::string_view path) {
    return path.substr(0, path.find('\\'));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Puts a backslash before each backslash and quote, the reverse of ParseQuoted; a"b\c becomes
// a\"b\\c.
std::string Escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Answers -1 for anything that is not a hex digit, and callers test for that.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads comma-separated items of one or two hex digits, with spaces allowed around each. Empty
// text gives no bytes, but an empty item such as one left by a trailing comma fails. For example
// "0a, f ,10" gives 0x0a, 0x0f, 0x10.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>* bytes, std::string* error) {
    text = Trim(text);
    bytes->clear();
    if (text.empty())
        return true;
    size_t pos = 0;
    while (true) {
        size_t comma = text.find(',', pos);
        std::string_view item = Trim(text.substr(
            pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (item.empty() || item.size() > 2 || HexDigit(item[0]) < 0 ||
            (item.size() == 2 && HexDigit(item[1]) < 0)) {
            error->assign("\"").append(item).append("\" is not a hexadecimal byte");
            return false;
        }
        int value = HexDigit(item[0]);
        if (item.size() == 2)
            value = value * 16 + HexDigit(item[1]);
        bytes->push_back(static_cast<uint8_t>(value));
        if (comma == std::string_view::npos)
            return true;
        pos = comma + 1;
    }
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(std::string_view text, size_t& pos, std::string* out, std::string* error) {
    out->clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
                *error = "a backslash inside quotes must be written \\\\ (or \\\" for a quote)";
                return false;
            }
            c = text[++pos];
        }
        *out += c;
    }
    *error = "the closing quote is missing";
    return false;
}

// The types whose hex data the file holds as UTF-16LE and the store holds as UTF-8.
bool IsStringType(uint32_t type) {
    return type == win::kRegSz || type == win::kRegExpandSz || type == win::kRegMultiSz;
}

// Writes two lower-case digits per byte, separated by commas. Once a line reaches kHexLineWidth
// after a comma, it ends with a backslash and CRLF, and the next line starts indented by two. With
// the 8-character prefix "x"=hex: the first line holds 23 bytes (8 + 23*3 = 77), and each
// following line holds 25.
void AppendHex(std::string& out, std::string_view prefix, const std::vector<uint8_t>& bytes) {
    size_t lineLength = prefix.size();
    out += prefix;
    char item[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        out += item;
        lineLength += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++lineLength;
            if (lineLength >= kHexLineWidth) {
                out += "\\\r\n  ";
                lineLength = 2;
            }
        }
    }
}

// A REG_SZ written as a plain quoted string: exactly one terminating zero, no other zero, no
// line break, valid text.
bool FitsQuotedForm(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0)
        return false;
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos &&
           IsValidUtf8(text);
}

}  // namespace

// The case-insensitive comparison used for root, value and path-prefix matching throughout this
// file.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return EqualsNoCaseAscii(a, b);
}

// A plain lexicographic compare over folded characters, so a prefix sorts first and a key precedes
// its descendants.
bool RegPathLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldChar(x) < FoldChar(y); });
}

bool RegStore::IsRootName(std::string_view name) {
    return std::any_of(std::begin(kRootNames), std::end(kRootNames),
                       [&](std::string_view root) { return EqualsNoCase(root, name); });
}

RegKeyNode* RegStore::Find(std::string_view path) {
    auto it = keys_.find(std::string(path));
    return it == keys_.end() ? nullptr : &it->second;
}

const RegKeyNode* RegStore::Find(std::string_view path) const {
    auto it = keys_.find(std::string(path));
    return it == keys_.end() ? nullptr : &it->second;
}

// Creates any missing ancestors first, through recursive calls. On an empty store, Ensure of
// HKEY_USERS\A\B inserts HKEY_USERS, then HKEY_USERS\A, then the key itself. `created` reports
// only whether this path itself was new.
RegKeyNode& RegStore::Ensure(std::string_view path, bool* created) {
    if (created)
        *created = false;
    if (RegKeyNode* existing = Find(path))
        return *existing;
    // Parents first, so every key of the store has its parents in the store.
    size_t sep = path.rfind('\\');
    if (sep != std::string_view::npos)
        Ensure(path.substr(0, sep));
    if (created)
        *created = true;
    // The insertion cannot find a match here, because Find has just failed for the same path.
    auto [it, inserted] = keys_.emplace(std::string(path), RegKeyNode{std::string(path), {}});
    return it->second;
}

// Removes the key and all its descendants as one contiguous range, and does nothing when the key
// itself is absent. The prefix ends in a backslash, so erasing A\B stops at the sibling A\BC: it
// sorts after A\B\x and does not start with "A\B\".
void RegStore::EraseTree(std::string_view path) {
    std::string key(path);
    auto first = keys_.find(key);
    if (first == keys_.end())
        return;
    auto last = std::next(first);
    std::string prefix = key + "\\";
    while (last != keys_.end() && StartsWithNoCase(last->first, prefix))
        ++last;
    keys_.erase(first, last);
}

// upper_bound gives the first entry after the key; if any child exists, that entry is a
// descendant.
bool RegStore::HasSubKeys(std::string_view path) const {
    auto it = keys_.upper_bound(std::string(path));
    return it != keys_.end() && StartsWithNoCase(it->first, std::string(path) + "\\");
}

// Walks all descendants but keeps only direct children, the ones with no further backslash. Names
// keep the spelling stored in the node and come in store order.
std::vector<std::string> RegStore::SubKeyNames(std::string_view path) const {
    std::vector<std::string> names;
    std::string prefix = std::string(path) + "\\";
    for (auto it = keys_.upper_bound(std::string(path));
         it != keys_.end() && StartsWithNoCase(it->first, prefix); ++it) {
        std::string_view rest = std::string_view(it->second.path).substr(prefix.size());
        if (rest.find('\\') == std::string_view::npos)
            names.emplace_back(rest);
    }
    return names;
}

// Linear search by name, ignoring case; the empty name is the default value.
RegValue* RegStore::FindValue(RegKeyNode& key, std::string_view name) {
    for (RegValue& v : key.values) {
        if (EqualsNoCase(v.name, name))
            return &v;
    }
    return nullptr;
}

// On a match, only the type and data change, so the stored name spelling and the value's position
// stay.
void RegStore::SetValue(RegKeyNode& key, RegValue value) {
    if (RegValue* existing = FindValue(key, value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

// Answers false when no value of that name exists.
bool RegStore::EraseValue(RegKeyNode& key, std::string_view name) {
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const RegValue& v) { return EqualsNoCase(v.name, name); });
    if (it == key.values.end())
        return false;
    key.values.erase(it);
    return true;
}

bool ParseRegText(std::string_view raw, RegStore* store, RegParseError* error) {
    std::string text;
    // A UTF-16LE mark (FF FE) makes the rest decode to UTF-8, and a UTF-8 mark is dropped. Any
    // other text is used as it is.
    if (raw.size() >= 2 && static_cast<uint8_t>(raw[0]) == 0xFF &&
        static_cast<uint8_t>(raw[1]) == 0xFE) {
        text = Utf16LeBytesToUtf8(reinterpret_cast<const uint8_t*>(raw.data()) + 2, raw.size() - 2);
    } else if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
        text = raw.substr(3);
    } else {
        text = raw;
    }

    std::vector<std::string_view> lines;
    // The <= still yields a last line with no newline, and an empty text yields one empty line. A
    // final newline adds an empty line, which the loop below skips.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        pos = end + 1;
    }

    *store = RegStore();
    // Records the 1-based line number with the message and makes the caller return false.
    auto fail = [&](size_t index, std::string message) {
        error->line = static_cast<int>(index + 1);
        error->message = std::move(message);
        return false;
    };

    bool headerSeen = false;
    RegKeyNode* current = nullptr;
    bool currentDeleted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == ';')
            continue;
        // Blank and ';' lines may come before the header, but nothing else may.
        if (!headerSeen) {
            if (line != kHeader) {
                return fail(i, "the file must start with \"" + std::string(kHeader) + "\"");
            }
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail(i, "a key line must end with \"]\"");
            std::string_view path = line.substr(1, line.size() - 2);
            // A leading '-' asks for the key and its whole subtree to be removed.
            bool remove = !path.empty() && path.front() == '-';
            if (remove)
                path.remove_prefix(1);
            // Trailing backslashes are dropped, so [HKEY_USERS\A\] names HKEY_USERS\A.
            while (!path.empty() && path.back() == '\\')
                path.remove_suffix(1);
            if (!RegStore::IsRootName(RootOf(path))) {
                return fail(i, "\"" + std::string(RootOf(path)) + "\" is not a registry root");
            }
            // A doubled backslash would leave an empty component between separators.
            if (path.find("\\\\") != std::string_view::npos) {
                return fail(i, "a key path must not contain an empty name");
            }
            // The depth is the count of separators, so a root followed by kMaxKeyDepth names is
            // accepted.
            if (static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) > kMaxKeyDepth) {
                return fail(i, "a key path may be at most " + std::to_string(kMaxKeyDepth) +
                                   " levels deep");
            }
            // Only the root is upper-cased; hkey_users\Foo is stored as HKEY_USERS\Foo, with the
            // rest as written.
            std::string canonical = std::string(RootOf(path));
            std::transform(canonical.begin(), canonical.end(), canonical.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            canonical += path.substr(RootOf(path).size());
            path = canonical;
            if (remove) {
                store->EraseTree(path);
                current = nullptr;
                currentDeleted = true;
            } else {
                current = &store->Ensure(path);
                currentDeleted = false;
            }
            continue;
        }
        if (line.front() != '"' && line.front() != '@') {
            return fail(i, "expected a [key] line, a \"name\"=value line or a comment");
        }
        size_t startLine = i;
        // Values after a removed key are still checked for syntax, but they are dropped further
        // down.
        if (!current && !currentDeleted)
            return fail(i, "a value stands before the first key");

        RegValue value;
        size_t pos = 0;
        std::string message;
        // The default value is written @ and keeps an empty name.
        if (line.front() == '@') {
            pos = 1;
        } else if (!ParseQuoted(line, pos, &value.name, &message)) {
            return fail(i, "value name: " + message);
        }
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
            ++pos;
        if (pos >= line.size() || line[pos] != '=')
            return fail(i, "\"=\" expected after the value name");
        std::string data(Trim(line.substr(pos + 1)));

        bool remove = false;
        // "-" marks the value for removal, so only its name is used.
        if (data == "-") {
            remove = true;
        } else if (!data.empty() && data.front() == '"') {
            size_t p = 0;
            std::string s;
            if (!ParseQuoted(data, p, &s, &message))
                return fail(i, "value: " + message);
            if (!Trim(std::string_view(data).substr(p)).empty()) {
                return fail(i, "unexpected text after the closing quote");
            }
            if (!IsValidUtf8(s)) {
                // The registry holds UTF-16: broken sequences become U+FFFD as they would there,
                // so that the value reads the same once written back.
                std::vector<uint8_t> wide = Utf8ToUtf16LeBytes(s);
                s = Utf16LeBytesToUtf8(wide.data(), wide.size());
            }
            value.type = win::kRegSz;
            value.data.assign(s.begin(), s.end());
            // The stored REG_SZ carries its terminating zero, which FitsQuotedForm looks for when
            // the text is written back.
            value.data.push_back(0);
        } else if (StartsWithNoCase(data, "dword:")) {
            // For example, dword:ff01 gives n = 0xff01, stored little-endian as 01 ff 00 00.
            std::string_view digits = Trim(std::string_view(data).substr(6));
            if (digits.empty() || digits.size() > 8 ||
                !std::all_of(digits.begin(), digits.end(),
                             [](char c) { return HexDigit(c) >= 0; })) {
                return fail(i, "dword: needs 1 to 8 hexadecimal digits");
            }
            uint32_t n = 0;
            for (char c : digits)
                n = n * 16 + static_cast<uint32_t>(HexDigit(c));
            value.type = win::kRegDword;
            value.data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                          static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
        } else if (StartsWithNoCase(data, "hex")) {
            size_t colon = data.find(':');
            if (colon == std::string::npos)
                return fail(i, "\":\" expected after hex");
            // The text between "hex" and the colon: "hex:" has none and means binary, while
            // "hex(7):" carries the type in hex.
            std::string_view kind = std::string_view(data).substr(3, colon - 3);
            if (kind.empty()) {
                value.type = win::kRegBinary;
            } else {
                if (kind.size() < 3 || kind.front() != '(' || kind.back() != ')') {
                    return fail(i, "hex type must be written hex(n)");
                }
                std::string_view digits = kind.substr(1, kind.size() - 2);
                // Digits is never empty here, because kind has at least three characters; at most
                // 8 digits keep n within 32 bits.
                if (digits.size() > 8 || !std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return HexDigit(c) >= 0; })) {
                    return fail(i, "hex type must be written hex(n)");
                }
                uint32_t n = 0;
                for (char c : digits)
                    n = n * 16 + static_cast<uint32_t>(HexDigit(c));
                value.type = n;
            }
            std::string bytesText(data.substr(colon + 1));
            // Continuation lines are appended in place: copying the growing text for each one
            // made a long binary value cost the square of its length.
            auto trimEnd = [](std::string& text) {
                while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
                    text.pop_back();
            };
            trimEnd(bytesText);
            // A trailing backslash continues the value on the next line, which is trimmed and
            // appended.
            while (!bytesText.empty() && bytesText.back() == '\\') {
                bytesText.pop_back();
                // The file ending, or a blank next line, is reported at the value's first line.
                if (++i >= lines.size() || Trim(lines[i]).empty()) {
                    return fail(startLine, "the continued hex value ends early");
                }
                bytesText += Trim(lines[i]);
                trimEnd(bytesText);
            }
            if (!ParseHexBytes(bytesText, &value.data, &message))
                return fail(startLine, message);
            if (IsStringType(value.type)) {
                // The file holds text values as UTF-16LE; the program sees them narrow.
                std::string narrow = Utf16LeBytesToUtf8(value.data.data(), value.data.size());
                value.data.assign(narrow.begin(), narrow.end());
            }
        } else {
            return fail(i, "a value must be \"text\", dword:, hex: or hex(n):");
        }
        if (currentDeleted)
            continue;  // values of a removed key go with it
        if (remove) {
            RegStore::EraseValue(*current, value.name);
        } else {
            RegStore::SetValue(*current, std::move(value));
        }
    }
    if (!headerSeen)
        return fail(0, "the file must start with \"" + std::string(kHeader) + "\"");
    return true;
}

// Writes CRLF line ends, a blank line before each key and a final blank line, with no byte order
// mark.
std::string FormatRegText(const RegStore& store) {
    std::string out(kHeader);
    out += "\r\n";
    char number[32];
    // Store order puts each parent before its subkeys, so reading the text back recreates them in
    // the same order.
    for (const auto& [unused, key] : store.keys()) {
        out += "\r\n[" + key.path + "]\r\n";
        for (const RegValue& v : key.values) {
            std::string prefix = "@=";
            if (!v.name.empty())
                prefix.assign("\"").append(Escape(v.name)).append("\"=");
            // A REG_SZ that fails FitsQuotedForm falls through to the hex(n) form with its type
            // number.
            if (v.type == win::kRegSz && FitsQuotedForm(v.data)) {
                std::string_view text(reinterpret_cast<const char*>(v.data.data()),
                                      v.data.size() - 1);
                out += prefix + "\"" + Escape(text) + "\"";
            } else if (v.type == win::kRegDword && v.data.size() == 4) {
                // Only the top byte is widened to uint32_t first, because shifting a promoted int
                // by 24 could reach its sign bit.
                uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) |
                             (static_cast<uint32_t>(v.data[3]) << 24);
                std::snprintf(number, sizeof number, "dword:%08x", n);
                out += prefix + number;
            } else if (v.type == win::kRegBinary) {
                AppendHex(out, prefix + "hex:", v.data);
            } else {
                std::snprintf(number, sizeof number, "hex(%x):", v.type);
                std::vector<uint8_t> bytes = v.data;
                // String data is turned back into UTF-16LE, the reverse of the narrowing in
                // ParseRegText.
                if (IsStringType(v.type)) {
                    bytes = Utf8ToUtf16LeBytes(std::string_view(
                        reinterpret_cast<const char*>(v.data.data()), v.data.size()));
                }
                AppendHex(out, prefix + number, bytes);
            }
            out += "\r\n";
        }
    }
    out += "\r\n";
    return out;
}

}  // namespace tw::port::sim
