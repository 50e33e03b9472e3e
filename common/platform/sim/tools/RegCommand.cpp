// reg.exe on the machine's registry: add, delete and query, as administrators and setup scripts
// write them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/WinTypes.h"
#include "platform/sim/RegStore.h"
#include "platform/sim/tools/SimTool.h"

namespace tw::simtool {
namespace {

using port::sim::EqualsNoCase;

// Matches the first component of a key path by either spelling, ignoring case. The long name is
// what gets printed.
struct Root {
    const char* shortName;
    const char* longName;
    win::RegHandle handle;
};
constexpr Root kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", win::kHkeyLocalMachine},
    {"HKCU", "HKEY_CURRENT_USER", win::kHkeyCurrentUser},
    {"HKCR", "HKEY_CLASSES_ROOT", win::kHkeyClassesRoot},
    {"HKU", "HKEY_USERS", win::kHkeyUsers},
    {"HKCC", "HKEY_CURRENT_CONFIG", win::kHkeyCurrentConfig},
};

struct TypeName {
    const char* name;
    uint32_t type;
};
// The names accepted after /t. TypeText maps a stored type back through the same table, and a type
// missing here prints as REG_UNKNOWN.
constexpr TypeName kTypes[] = {
    {"REG_SZ", win::kRegSz},
    {"REG_EXPAND_SZ", win::kRegExpandSz},
    {"REG_MULTI_SZ", win::kRegMultiSz},
    {"REG_DWORD", win::kRegDword},
    {"REG_QWORD", win::kRegQword},
    {"REG_BINARY", win::kRegBinary},
    {"REG_NONE", win::kRegNone},
};

// The separator default is the two characters backslash and zero, the way it is typed on a command
// line. The type defaults to REG_SZ when /t is absent. hasValue, emptyName, allValues and hasData
// record /v, /ve, /va and /d.
struct Options {
    std::string operation, key, valueName, data, separator = "\\0";
    bool hasValue = false, emptyName = false, allValues = false, force = false, hasData = false;
    uint32_t type = win::kRegSz;
};

// Each of these helpers prints the tool's message and returns the exit code, which is 1 for errors
// and 0 for Done.
int Syntax(const std::string& operation) {
    std::printf("ERROR: Invalid syntax.\nType \"REG %s /?\" for usage.\n", operation.c_str());
    return 1;
}
int NotFound() {
    std::printf("ERROR: The system was unable to find the specified registry key or value.\n");
    return 1;
}
int Failed(long error) {
    std::printf("ERROR: The operation failed (error %ld).\n", error);
    return 1;
}
int Done() {
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Example: "hklm\Software\Foo\" gives the root HKLM, rootName "HKEY_LOCAL_MACHINE" and subKey
// "Software\Foo". A bare root gives an empty subKey. An unknown or empty first component fails.
bool SplitKey(const std::string& key, win::RegHandle* root, std::string* rootName,
              std::string* subKey) {
    size_t slash = key.find('\\');
    std::string first = key.substr(0, slash);
    for (const Root& r : kRoots) {
        if (EqualsNoCase(first, r.shortName) || EqualsNoCase(first, r.longName)) {
            *root = r.handle;
            *rootName = r.longName;
            *subKey = slash == std::string::npos ? "" : key.substr(slash + 1);
            while (!subKey->empty() && subKey->back() == '\\')
                subKey->pop_back();
            return true;
        }
    }
    return false;
}

// args[0] is the operation and args[1] the key; everything after them is a switch. It fails on an
// unknown switch, on a switch missing its argument, and on /v combined with /ve. A repeated switch
// keeps its last argument.
bool Parse(const std::vector<std::string>& args, Options* o) {
    if (args.size() < 2)
        return false;
    o->operation = args[0];
    o->key = args[1];
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the following argument by advancing the outer index, so the loop skips past it.
        auto next = [&](std::string* out) {
            if (i + 1 >= args.size())
                return false;
            *out = args[++i];
            return true;
        };
        if (EqualsNoCase(a, "/v")) {
            if (!next(&o->valueName))
                return false;
            o->hasValue = true;
        } else if (EqualsNoCase(a, "/ve")) {
            o->emptyName = true;
        } else if (EqualsNoCase(a, "/va")) {
            o->allValues = true;
        } else if (EqualsNoCase(a, "/f")) {
            o->force = true;
        } else if (EqualsNoCase(a, "/d")) {
            if (!next(&o->data))
                return false;
            o->hasData = true;
        } else if (EqualsNoCase(a, "/s")) {
            if (!next(&o->separator))
                return false;
        } else if (EqualsNoCase(a, "/t")) {
            std::string type;
            if (!next(&type))
                return false;
            bool known = false;
            for (const TypeName& t : kTypes) {
                if (EqualsNoCase(type, t.name)) {
                    o->type = t.type;
                    known = true;
                }
            }
            if (!known)
                return false;
        } else if (EqualsNoCase(a, "/reg:32") || EqualsNoCase(a, "/reg:64")) {
            // One view of the registry here.
        } else {
            return false;
        }
    }
    return !(o->hasValue && o->emptyName);
}

// Base 0 means "0x10", "010" (octal) and "16" are all accepted. Trailing text, overflow (ERANGE)
// and a leading minus are rejected; without that check strtoull would wrap the minus. Values above
// max are rejected too: "0x100" with max 0xFF is 256, which fails.
bool Number(const std::string& text, unsigned long long max, unsigned long long* value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && text[0] != '-' && *value <= max;
}

// DWORD and QWORD are stored little-endian, so "0x12345678" becomes 78 56 34 12, and empty data
// means zero.
bool Encode(const Options& o, std::vector<uint8_t>* bytes) {
    const std::string& d = o.data;
    switch (o.type) {
        case win::kRegDword:
        case win::kRegQword: {
            unsigned long long v = 0;
            bool wide = o.type == win::kRegQword;
            if (!Number(d.empty() ? "0" : d, wide ? ~0ull : 0xFFFFFFFFull, &v))
                return false;
            for (int i = 0; i < (wide ? 8 : 4); ++i)
                bytes->push_back(static_cast<uint8_t>(v >> (8 * i)));
            return true;
        }
        case win::kRegBinary:
        case win::kRegNone: {
            // Binary data is written as hex pairs: "0aFF" becomes 0x0A 0xFF. An odd length fails.
            if (d.size() % 2)
                return false;
            for (size_t i = 0; i < d.size(); i += 2) {
                unsigned long long v = 0;
                if (!Number("0x" + d.substr(i, 2), 0xFF, &v))
                    return false;
                bytes->push_back(static_cast<uint8_t>(v));
            }
            return true;
        }
        // Example with the default separator: "a\0b" becomes 'a' 0 'b' 0 0. Empty data becomes a
        // single 0.
        case win::kRegMultiSz: {
            std::string sep = o.separator == "\\0" ? std::string("\\0") : o.separator;
            size_t pos = 0;
            while (!d.empty()) {
                size_t at = d.find(sep, pos);
                // When no separator is found, a count of npos takes the rest of the string as the
                // last item.
                std::string item = d.substr(pos, at == std::string::npos ? at : at - pos);
                bytes->insert(bytes->end(), item.begin(), item.end());
                bytes->push_back(0);
                if (at == std::string::npos)
                    break;
                pos = at + sep.size();
            }
            bytes->push_back(0);
            return true;
        }
        // REG_SZ and REG_EXPAND_SZ are the text bytes followed by one terminating zero.
        default:
            bytes->assign(d.begin(), d.end());
            bytes->push_back(0);
            return true;
    }
}

std::string TypeText(uint32_t type) {
    for (const TypeName& t : kTypes) {
        if (t.type == type)
            return t.name;
    }
    return "REG_UNKNOWN";
}

// A DWORD or QWORD is read back little-endian and printed as lowercase "0x…". Data too short for
// its type falls through to the hex dump.
std::string DataText(uint32_t type, const std::vector<uint8_t>& data) {
    char buffer[32];
    if ((type == win::kRegDword && data.size() >= 4) ||
        (type == win::kRegQword && data.size() >= 8)) {
        unsigned long long v = 0;
        for (size_t i = type == win::kRegDword ? 4 : 8; i-- > 0;)
            v = (v << 8) | data[i];
        std::snprintf(buffer, sizeof buffer, "0x%llx", v);
        return buffer;
    }
    // Zero bytes are dropped from strings. In a multi-string, a zero followed by a non-zero byte
    // prints as "\0", so 'a' 0 'b' 0 0 shows as "a\0b".
    if (type == win::kRegSz || type == win::kRegExpandSz || type == win::kRegMultiSz) {
        std::string text;
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] != 0) {
                text += static_cast<char>(data[i]);
            } else if (type == win::kRegMultiSz && i + 1 < data.size() && data[i + 1] != 0) {
                text += "\\0";
            }
        }
        return text;
    }
    // Every other type prints as uppercase hex pairs with no separator between them.
    std::string hex;
    for (uint8_t b : data) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        hex += buffer;
    }
    return hex;
}

// An empty name is the default value and prints as "(Default)". The columns are separated by four
// spaces.
void PrintValue(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
    std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(),
                TypeText(type).c_str(), DataText(type, data).c_str());
}

// Returns 0 whenever the key opened, even if it holds nothing. Each enumeration stops at the first
// index whose call does not return 0.
int Query(port::Registry& reg, win::RegHandle key, const std::string& path, const Options& o) {
    std::printf("\n%s\n", path.c_str());
    if (o.hasValue || o.emptyName) {
        uint32_t type = 0;
        std::vector<uint8_t> data;
        std::string name = o.emptyName ? "" : o.valueName;
        // QueryValue finds the value. The enumeration below only recovers the spelling it was
        // stored with.
        if (reg.QueryValue(key, name, &type, &data) != 0)
            return NotFound();
        // Shown as stored, whatever case the question used.
        std::string shown = name, stored;
        uint32_t storedType = 0;
        std::vector<uint8_t> storedData;
        // Every value is scanned, and the last case-insensitive match supplies the name shown.
        for (uint32_t i = 0; reg.EnumValue(key, i, &stored, &storedType, &storedData) == 0; ++i) {
            if (EqualsNoCase(stored, name))
                shown = stored;
        }
        PrintValue(shown, type, data);
        std::printf("\n");
        return 0;
    }
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; reg.EnumValue(key, i, &name, &type, &data) == 0; ++i)
        PrintValue(name, type, data);
    std::printf("\n");
    // Only direct subkeys are listed, each as its full path.
    for (uint32_t i = 0; reg.EnumKey(key, i, &name) == 0; ++i)
        std::printf("%s\\%s\n", path.c_str(), name.c_str());
    return 0;
}

}  // namespace

// Checks run in a fixed order: syntax, then the key name, then the platform, and only then the
// registry is touched. Too few arguments makes Parse fail, so Syntax prints whatever operation was
// given, possibly empty.
int RegMain(const std::vector<std::string>& args) {
    Options o;
    std::string operation = args.empty() ? "" : args[0];
    // The operation is upper-cased (ASCII only) for comparison, while Parse keeps the original
    // spelling.
    for (char& c : operation)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (!Parse(args, &o) || (operation != "ADD" && operation != "DELETE" && operation != "QUERY"))
        return Syntax(operation);
    win::RegHandle root = 0;
    std::string rootName, subKey;
    if (!SplitKey(o.key, &root, &rootName, &subKey)) {
        std::printf("ERROR: Invalid key name.\nType \"REG %s /?\" for usage.\n", operation.c_str());
        return 1;
    }
    std::string problem;
    if (!port::Platform::Check(&problem)) {
        std::fprintf(stderr, "ERROR: %s\n", problem.c_str());
        return 1;
    }
    port::Registry& reg = port::Platform::Get().registry();
    // This is the display path, using the long root name, and it is what Query prints.
    std::string path = rootName + (subKey.empty() ? "" : "\\" + subKey);
    win::RegHandle key = 0;
    if (operation == "ADD") {
        std::vector<uint8_t> bytes;
        // The data is encoded before the key is created, so bad data fails without creating
        // anything.
        if (!Encode(o, &bytes))
            return Syntax(operation);
        bool created = false;
        if (long rc = reg.CreateKey(root, subKey, win::kKeyAllAccess, &key, &created); rc != 0)
            return Failed(rc);
        long rc = 0;
        // A value is written only for /v, /ve or /d, so "reg add KEY" just creates or opens the
        // key. /d on its own writes the default value, because valueName stays empty.
        if (o.hasValue || o.emptyName || o.hasData)
            rc = reg.SetValue(key, o.emptyName ? "" : o.valueName, o.type, bytes.data(),
                              bytes.size());
        reg.CloseKey(key);
        return rc == 0 ? Done() : Failed(rc);
    }
    // Any failure to open is reported as not found, whatever the error was.
    if (long rc = reg.OpenKey(root, subKey, win::kKeyAllAccess, &key); rc != 0)
        return NotFound();
    int result;
    if (operation == "QUERY") {
        result = Query(reg, key, path, o);
    } else if (o.hasValue || o.emptyName) {
        long rc = reg.DeleteValue(key, o.emptyName ? "" : o.valueName);
        result = rc == 0 ? Done() : NotFound();
    } else if (o.allValues) {
        std::string name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
        // Always deletes index 0, because each deletion shifts the remaining values down. It stops
        // when enumeration or a deletion fails and reports success either way.
        while (reg.EnumValue(key, 0, &name, &type, &data) == 0 && reg.DeleteValue(key, name) == 0) {
        }
        result = Done();
    } else {
        // The handle is closed first, then the whole tree is deleted by path from the root.
        reg.CloseKey(key);
        long rc = reg.DeleteTree(root, subKey);
        return rc == 0 ? Done() : Failed(rc);
    }
    reg.CloseKey(key);
    return result;
}

}  // namespace tw::simtool
