#pragma once
// The registry as data, and its text form: the "Windows Registry Editor Version 5.00" file an
// administrator can read and edit. Pure: no files, no locks.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::port::sim {

struct RegValue {
    std::string name;  // "" is the default value ("@" in the file)
    uint32_t type = 0;
    std::vector<uint8_t> data;  // as the narrow registry functions hand it out
};

struct RegKeyNode {
    std::string path;              // full path with the root name, as first written
    std::vector<RegValue> values;  // in the order they were created
};

// Orders key paths case-insensitively with the separator first, so that a key's subkeys follow
// it directly, as the registry editor writes them.
struct RegPathLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class RegStore {
public:
    // Root names are the six full names ("HKEY_LOCAL_MACHINE", ...); a path is "ROOT\sub\key".
    static bool IsRootName(std::string_view name);

    RegKeyNode* Find(std::string_view path);
    const RegKeyNode* Find(std::string_view path) const;
    // Finds or creates the key and all its parents; `created` tells whether it was new.
    RegKeyNode& Ensure(std::string_view path, bool* created = nullptr);
    // Removes the key and all its subkeys.
    void EraseTree(std::string_view path);
    bool HasSubKeys(std::string_view path) const;
    // Names of the direct subkeys, in file order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;

    static RegValue* FindValue(RegKeyNode& key, std::string_view name);
    static void SetValue(RegKeyNode& key, RegValue value);
    static bool EraseValue(RegKeyNode& key, std::string_view name);

    const std::map<std::string, RegKeyNode, RegPathLess>& keys() const { return keys_; }

private:
    std::map<std::string, RegKeyNode, RegPathLess> keys_;
};

struct RegParseError {
    int line = 0;
    std::string message;
};

// Reads the registry file text (UTF-8, or UTF-16LE with its byte-order mark).
bool ParseRegText(std::string_view text, RegStore* store, RegParseError* error);
// Writes the store as registry file text (UTF-8, CR LF line ends).
std::string FormatRegText(const RegStore& store);

bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace tw::port::sim
