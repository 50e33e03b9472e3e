/*
 * Keeps an INI file's whole text in memory and answers lookups and edits by scanning it line by
 * line, so comments, order, blank lines and line ends outside the edited value stay as they were.
 * FindKey is the one scanner, and GetString, HasKey and SetString all work from its answer.
 * Without Load the text is empty, so lookups find nothing.
 */
#include "IniFile.h"

#include <fstream>
#include <sstream>

#include "FileText.h"
#include "StringUtil.h"
#include "Utf8Path.h"

namespace tw {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Any previous text is dropped first, so a failed load leaves the text empty and returns false.
bool IniFile::Load(const std::string& path) {
    text_.clear();
    std::ifstream in(tw::FsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text_ = buffer.str();
    return true;
}

IniFile::KeyLine IniFile::FindKey(std::string_view section, std::string_view key,
                                  size_t* sectionEnd, bool* sectionFound) const {
    KeyLine result;
    *sectionFound = false;
    *sectionEnd = text_.size();
    bool inSection = false;
    size_t pos = 0;
    // A UTF-8 byte-order mark is not part of the first line.
    if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    // Example: for "[Proxy]\r\nUser = bob\r\n" and the key "user", the header line ends at 9, so
    // sectionEnd becomes 9; the key line starts at 9 with '=' at offset 5, so the value spans 15
    // to 19 (the '\r' at 19 is excluded), and sectionEnd becomes 21.
    while (pos < text_.size()) {
        size_t end = text_.find('\n', pos);
        size_t next = end == std::string::npos ? text_.size() : end + 1;
        std::string_view line(text_.data() + pos,
                              (end == std::string::npos ? text_.size() : end) - pos);
        std::string_view trimmed = TrimView(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            if (inSection)
                return result;  // only the first section of that name counts
            size_t close = trimmed.find(']');
            // A header with no ']' takes the rest of the line as its name.
            std::string_view name = TrimView(trimmed.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            if (EqualsNoCase(name, section)) {
                inSection = true;
                *sectionFound = true;
            }
            if (inSection)
                *sectionEnd = next;
        } else if (inSection && !trimmed.empty() && trimmed.front() != ';') {
            size_t eq = line.find('=');
            // The key is the trimmed text before the first '=', compared case-insensitively; only
            // the first matching line in the section is kept, and lines starting with ';' never
            // get here.
            if (eq != std::string_view::npos && EqualsNoCase(TrimView(line.substr(0, eq)), key) &&
                !result.found) {
                result.found = true;
                result.valueBegin = pos + eq + 1;
                size_t lineEnd = pos + line.size();
                if (lineEnd > result.valueBegin && text_[lineEnd - 1] == '\r')
                    --lineEnd;
                result.valueEnd = lineEnd;
            }
        }
        if (inSection && !trimmed.empty())
            *sectionEnd = next;
        pos = next;
    }
    return result;
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const {
    size_t sectionEnd = 0;
    bool sectionFound = false;
    KeyLine line = FindKey(section, key, &sectionEnd, &sectionFound);
    std::string_view value = defaultValue;
    if (line.found) {
        value = TrimView(
            std::string_view(text_).substr(line.valueBegin, line.valueEnd - line.valueBegin));
    }
    // The default goes through the same quote stripping and length cap; a b wrapped in matching
    // single or double quotes gives a b.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    if (value.size() > kMaxValueChars)
        value = value.substr(0, kMaxValueChars);
    return std::string(value);
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    size_t sectionEnd = 0;
    bool sectionFound = false;
    return FindKey(section, key, &sectionEnd, &sectionFound).found;
}

std::string IniFile::LineEnd() const {
    // Uses CRLF when the text already contains one or has no newline at all (an empty or one-line
    // text); a text whose line ends are only LF keeps LF.
    return text_.find("\r\n") != std::string::npos || text_.find('\n') == std::string::npos ? "\r\n"
                                                                                            : "\n";
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    size_t sectionEnd = 0;
    bool sectionFound = false;
    KeyLine line = FindKey(section, key, &sectionEnd, &sectionFound);
    if (line.found) {
        // Only the bytes after '=' are replaced, so the key's spelling and the line end stay; for
        // "User = bob" and the value "alice" the line becomes "User =alice".
        text_.replace(line.valueBegin, line.valueEnd - line.valueBegin, value);
        return;
    }
    const std::string eol = LineEnd();
    std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (sectionFound) {
        // After the section's last non-empty line, so blank lines before the next section stay.
        size_t insertAt = sectionEnd;
        // When the section's last line is also the file's last line and has no newline, a line end
        // is added first so the entry starts its own line.
        if (insertAt > 0 && text_[insertAt - 1] != '\n') {
            text_.insert(insertAt, eol);
            insertAt += eol.size();
        }
        text_.insert(insertAt, entry);
        return;
    }
    if (!text_.empty() && text_.back() != '\n')
        text_ += eol;
    text_.append("[").append(section).append("]").append(eol).append(entry);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    IniFile file;
    file.Load(path);  // a missing file starts empty
    file.SetString(section, key, value);
    // Replaced as a whole, so a crash never leaves half a configuration behind.
    return ReplaceWholeFile(path, file.text());
}

}  // namespace tw
