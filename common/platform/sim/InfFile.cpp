/*
 * Reads driver INF text: decodes UTF-16LE or a narrow text, splits it into sections keyed by
 * lower-case name, and takes from them either the DriverVer date and version or the IDs listed by
 * the models sections. Each public function decodes and splits the whole text afresh, and neither
 * sees comments after ';' or blank lines.
 */
#include "platform/sim/InfFile.h"

#include <cctype>
#include <cstdint>
#include <map>

#include "platform/TextCodec.h"
#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

std::string Trim(const std::string& s) {
    // Newlines need no trimming because Sections has already split on them; '\r' covers CRLF
    // files.
    size_t start = s.find_first_not_of(" \t\r");
    if (start == std::string::npos)
        return {};
    size_t end = s.find_last_not_of(" \t\r");
    return s.substr(start, end - start + 1);
}

// A whole number of 1 to 4 digits within [low, high], or -1.
int Number(const std::string& s, int low, int high) {
    // Four digits at most keeps the value under 10000, so it cannot overflow; "007" reads as 7.
    if (s.empty() || s.size() > 4)
        return -1;
    int value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high ? value : -1;
}

// INF files are UTF-16LE with a byte-order mark, or narrow text.
std::string Decode(const std::string& content) {
    // Only a byte-order mark selects UTF-16LE; UTF-16 without one is treated as narrow text.
    if (content.size() >= 2 && static_cast<uint8_t>(content[0]) == 0xFF &&
        static_cast<uint8_t>(content[1]) == 0xFE) {
        return Utf16LeBytesToUtf8(reinterpret_cast<const uint8_t*>(content.data()) + 2,
                                  content.size() - 2);
    }
    // A leading UTF-8 byte-order mark is dropped so it does not stick to the first line.
    if (content.rfind("\xEF\xBB\xBF", 0) == 0)
        return content.substr(3);
    return content;
}

// Sections by lower-case name, each a list of its lines without comments and blanks.
std::map<std::string, std::vector<std::string>> Sections(const std::string& text) {
    std::map<std::string, std::vector<std::string>> sections;
    std::vector<std::string>* current = nullptr;
    size_t pos = 0;
    // The <= lets a final line without a newline still be read; an empty text gives one empty
    // line, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // Everything from the first ';' on is dropped, wherever on the line it appears.
        if (size_t comment = line.find(';'); comment != std::string::npos)
            line.resize(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header with no ']' takes the rest of the line as its name; a repeated header adds
            // lines to the same section.
            std::string name = Trim(line.substr(1, close == std::string::npos ? close : close - 1));
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            current = &sections[name];
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (current)
            current->push_back(line);
    }
    return sections;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Always gives at least one item, and an empty item between adjacent commas: "a,,b" gives "a",
    // "", "b".
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        items.push_back(Trim(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

}  // namespace

std::vector<std::string> ParseInfHardwareIds(const std::string& fileContent) {
    auto sections = Sections(Decode(fileContent));
    std::vector<std::string> ids;
    // A line such as "Name = Models, NTamd64, NTx86" names the section Models plus Models.NTamd64
    // and Models.NTx86, and all three are searched.
    for (const std::string& line : sections["manufacturer"]) {
        size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        std::vector<std::string> models = SplitList(line.substr(equals + 1));
        std::vector<std::string> names{models[0]};
        for (size_t i = 1; i < models.size(); ++i)
            names.push_back(models[0] + "." + models[i]);
        for (std::string name : names) {
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (const std::string& entry : sections[name]) {
                size_t eq = entry.find('=');
                if (eq == std::string::npos)
                    continue;
                std::vector<std::string> items = SplitList(entry.substr(eq + 1));
                // Item 0 of a model entry is its install section; items from 1 on are the IDs,
                // e.g. "Dev = DDInstall, ID_A, ID_B" yields ID_A and ID_B.
                for (size_t i = 1; i < items.size(); ++i) {
                    bool known = false;
                    // The case-insensitive duplicate check scans the list so far, which keeps the
                    // first-seen order.
                    for (const std::string& id : ids)
                        known = known || EqualsNoCase(id, items[i]);
                    if (!items[i].empty() && !known)
                        ids.push_back(items[i]);
                }
            }
        }
    }
    return ids;
}

bool ParseInfDriverVer(const std::string& fileContent, InfDriverVer* out) {
    auto sections = Sections(Decode(fileContent));
    for (const std::string& line : sections["version"]) {
        size_t equals = line.find('=');
        // Only the first DriverVer line decides; if its date is malformed the result is false
        // without trying later lines.
        if (equals == std::string::npos || !EqualsNoCase(Trim(line.substr(0, equals)), "DriverVer"))
            continue;
        std::string value = Trim(line.substr(equals + 1));
        size_t comma = value.find(',');
        std::string date = Trim(value.substr(0, comma));
        // A value with no comma leaves version empty instead of failing.
        std::string version = comma == std::string::npos ? "" : Trim(value.substr(comma + 1));
        size_t slash1 = date.find('/');
        size_t slash2 = slash1 == std::string::npos ? slash1 : date.find('/', slash1 + 1);
        if (slash2 == std::string::npos)
            return false;
        int month = Number(date.substr(0, slash1), 1, 12);
        int day = Number(date.substr(slash1 + 1, slash2 - slash1 - 1), 1, 31);
        int year = Number(date.substr(slash2 + 1), 1980, 9999);
        if (month < 0 || day < 0 || year < 0)
            return false;
        // Written with dashes and without leading zeros, e.g. "06/21/2012" becomes "6-21-2012".
        out->date = std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year);
        out->version = version;
        return true;
    }
    return false;
}

}  // namespace tw::port::sim
