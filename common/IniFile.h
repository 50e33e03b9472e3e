#pragma once
// INI files read and written the way the system's profile-string functions do: section and key
// names compare without case, values are trimmed and lose one pair of surrounding quotes, a
// value holds at most 259 characters. Writing one key keeps every other byte of the file.
#include <string>
#include <string_view>

namespace tw {

class IniFile {
public:
    static constexpr size_t kMaxValueChars = 259;

    explicit IniFile(std::string text = {}) : text_(std::move(text)) {}
    // False when the file cannot be read; the object then holds an empty text.
    bool Load(const std::string& path);
    const std::string& text() const { return text_; }

    // The value of the first key of that name in the first section of that name, or the default.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // Replaces the key's value in place, or adds the key (and the section) at the end.
    void SetString(std::string_view section, std::string_view key, std::string_view value);

private:
    struct KeyLine {
        size_t valueBegin = 0, valueEnd = 0;  // the raw value bytes of the line
        bool found = false;
    };
    KeyLine FindKey(std::string_view section, std::string_view key, size_t* sectionEnd,
                    bool* sectionFound) const;
    std::string LineEnd() const;

    std::string text_;
};

// Writes one key into an INI file on disk the way the system does (creating the file when
// missing), keeping every other byte. False when the file cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

}  // namespace tw
