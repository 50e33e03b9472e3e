/*
 * Loads the simulated machine's description from machine.json in a profile folder, checks the
 * fields the programs read against type rules, and answers questions about OS version, power,
 * elevation and environment from the parsed document. Parse is the single gate: it replaces the
 * document and raises generation_ only when every rule holds, so a rejected file leaves the
 * previous document in force. Refresh parses again when the file's stamp changes, and Update edits
 * the file under the profile lock by reading, parsing, applying the caller's change and writing it
 * atomically.
 */
#include "platform/sim/MachineProfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/sim/FileUtil.h"
#include "platform/sim/RegStore.h"
#include "platform/sim/SimWmi.h"

namespace tw::port::sim {
namespace {

using json = nlohmann::json;

// The JSON shape a field must have; IntegerArray and StringArray also check every element.
enum class Kind { Bool, Integer, String, Object, Array, IntegerArray, StringArray };

// One JSON pointer and the kind its value must have; an absent field passes.
struct FieldRule {
    const char* pointer;
    Kind kind;
};

// The fields the programs read, with the type each must have when present.
constexpr FieldRule kFieldRules[] = {
    {"/elevated", Kind::Bool},
    {"/internetConnected", Kind::Bool},
    {"/dotNetRuntimes", Kind::StringArray},
    {"/os", Kind::Object},
    {"/os/major", Kind::Integer},
    {"/os/minor", Kind::Integer},
    {"/os/build", Kind::Integer},
    {"/os/platformId", Kind::Integer},
    {"/os/productType", Kind::Integer},
    {"/os/servicePack", Kind::String},
    {"/os/servicePackMajor", Kind::Integer},
    {"/os/servicePackMinor", Kind::Integer},
    {"/os/edition", Kind::Integer},
    {"/os/is64Bit", Kind::Bool},
    {"/os/processIs64Bit", Kind::Bool},
    {"/os/tabletPC", Kind::Bool},
    {"/os/mediaCenter", Kind::Bool},
    {"/os/serverR2", Kind::Bool},
    {"/os/systemDefaultUILanguage", Kind::Integer},
    {"/os/userDefaultUILanguage", Kind::Integer},
    {"/power", Kind::Object},
    {"/power/acLineStatus", Kind::Integer},
    {"/power/batteryFlag", Kind::Integer},
    {"/power/batteryLifePercent", Kind::Integer},
    {"/wmi", Kind::Object},
    {"/devices", Kind::Array},
    {"/driverInstallNeedsReboot", Kind::Bool},
    {"/environment", Kind::Object},
    {"/messageBoxAnswers", Kind::Object},
};

// Management-data properties the programs read, with their types (null is always allowed: the
// service reports missing values as null).
struct WmiRule {
    // Rule namespaces are in backslash form and are compared ignoring case.
    const char* ns;
    const char* cls;
    const char* property;
    Kind kind;
};
// Rules apply to every instance of the named class; properties not listed are not checked.
constexpr WmiRule kWmiRules[] = {
    {"root\\cimv2", "Win32_BaseBoard", "Manufacturer", Kind::String},
    {"root\\cimv2", "Win32_BaseBoard", "Product", Kind::String},
    {"root\\cimv2", "Win32_ComputerSystem", "Manufacturer", Kind::String},
    {"root\\cimv2", "Win32_ComputerSystem", "Name", Kind::String},
    {"root\\cimv2", "Win32_ComputerSystemProduct", "Name", Kind::String},
    {"root\\cimv2", "Win32_OperatingSystem", "Caption", Kind::String},
    {"root\\cimv2", "Win32_BIOS", "ReleaseDate", Kind::String},
    {"root\\cimv2", "Win32_BIOS", "SMBIOSBIOSVersion", Kind::String},
    {"root\\cimv2", "Win32_BIOS", "SerialNumber", Kind::String},
    {"root\\cimv2", "Win32_SystemEnclosure", "SerialNumber", Kind::String},
    {"root\\cimv2", "Win32_SystemEnclosure", "ChassisTypes", Kind::IntegerArray},
    {"root\\cimv2", "Win32_QuickFixEngineering", "HotFixID", Kind::String},
    {"root\\cimv2\\Security\\MicrosoftVolumeEncryption", "Win32_EncryptableVolume", "__RelPath",
     Kind::String},
    {"root\\wmi", "MSSmBios_RawSMBiosTables", "SMBiosData", Kind::String},
};

// Declared ahead because the checkers below use them before their definitions.
const char* KindName(Kind kind);
bool Matches(const json& value, Kind kind);

// A device field and the kind it must have; fields not listed are accepted as they are.
struct DeviceRule {
    const char* field;
    Kind kind;
};
constexpr DeviceRule kDeviceRules[] = {
    {"enumerator", Kind::String},         {"hardwareIds", Kind::StringArray},
    {"compatibleIds", Kind::StringArray}, {"driver", Kind::String},
    {"driverDate", Kind::String},         {"driverVersion", Kind::String},
    {"matchingDeviceId", Kind::String},   {"classGuid", Kind::String},
    {"classDescription", Kind::String},   {"present", Kind::Bool},
    {"description", Kind::String},
};

// Every device an object whose known fields have their types.
std::string CheckDevices(const json& devices) {
    // Parse has already confirmed through kFieldRules that devices is an array; the first wrong
    // device is named by index, e.g. "devices[2].present" must be true or false, not string "yes".
    for (size_t i = 0; i < devices.size(); ++i) {
        const json& device = devices[i];
        std::string at = "devices[" + std::to_string(i) + "]";
        if (!device.is_object())
            return "\"" + at + "\" must be an object";
        for (const DeviceRule& rule : kDeviceRules) {
            auto value = device.find(rule.field);
            if (value == device.end() || Matches(*value, rule.kind))
                continue;
            return "\"" + at + "." + rule.field + "\" must be " + KindName(rule.kind) + ", not " +
                   value->type_name() + " " + value->dump();
        }
    }
    return {};
}

// The "wmi" object: namespaces holding classes holding arrays of instance objects, with the
// known properties of the right types. Returns the problem, or empty.
std::string CheckWmi(const json& wmi) {
    // Parse has already confirmed that wmi is an object; each key is a namespace as the profile
    // writes it.
    for (auto ns = wmi.begin(); ns != wmi.end(); ++ns) {
        std::string where = "wmi." + ns.key();
        if (!ns->is_object())
            return "\"" + where + "\" must be an object of classes";
        for (auto cls = ns->begin(); cls != ns->end(); ++cls) {
            std::string classWhere = where + "." + cls.key();
            if (!cls->is_array())
                return "\"" + classWhere + "\" must be an array of instances";
            for (size_t i = 0; i < cls->size(); ++i) {
                const json& instance = (*cls)[i];
                std::string at = classWhere + "[" + std::to_string(i) + "]";
                if (!instance.is_object())
                    return "\"" + at + "\" must be an object";
                // An instance may carry "__methods", an object of method objects; what each method
                // object holds is not checked here.
                if (auto methods = instance.find("__methods"); methods != instance.end()) {
                    if (!methods->is_object())
                        return "\"" + at + ".__methods\" must be an object";
                    for (auto m = methods->begin(); m != methods->end(); ++m) {
                        if (!m->is_object())
                            return "\"" + at + ".__methods." + m.key() + "\" must be an object";
                    }
                }
                for (const WmiRule& rule : kWmiRules) {
                    // The profile's namespace key goes through SimWmi::NormalizeNamespace before
                    // the case-insensitive match against the rule's backslash form.
                    if (!EqualsNoCase(SimWmi::NormalizeNamespace(ns.key()), rule.ns) ||
                        !EqualsNoCase(cls.key(), rule.cls))
                        continue;
                    auto value = instance.find(rule.property);
                    // Each instance is checked against every rule for its class, and the first
                    // wrong property ends the whole check.
                    if (value == instance.end() || value->is_null() || Matches(*value, rule.kind))
                        continue;
                    return "\"" + at + "." + rule.property + "\" must be " + KindName(rule.kind) +
                           ", not " + value->type_name() + " " + value->dump();
                }
            }
        }
    }
    return {};
}

// Phrases for messages, as in "must be a whole number, not string "7"".
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Bool:
            return "true or false";
        case Kind::Integer:
            return "a whole number";
        case Kind::String:
            return "a string";
        case Kind::Object:
            return "an object";
        case Kind::Array:
            return "an array";
        case Kind::IntegerArray:
            return "an array of whole numbers";
        case Kind::StringArray:
            return "an array of strings";
    }
    // Not reached for any enumerator; the return keeps the function well formed.
    return "";
}

bool Matches(const json& value, Kind kind) {
    switch (kind) {
        case Kind::Bool:
            return value.is_boolean();
        case Kind::Integer:
            // Integers only: 3.0 is stored as a float in the parsed document and fails.
            return value.is_number_integer();
        case Kind::String:
            return value.is_string();
        case Kind::Object:
            return value.is_object();
        case Kind::Array:
            return value.is_array();
        case Kind::StringArray:
            // An empty array passes both element checks.
            return value.is_array() && std::all_of(value.begin(), value.end(),
                                                   [](const json& v) { return v.is_string(); });
        case Kind::IntegerArray:
            return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) {
                       return v.is_number_integer();
                   });
    }
    return false;
}

// "/os/major" as an administrator reads it: "os.major".
std::string FieldName(const char* pointer) {
    // Drops the leading '/' that every rule's pointer has.
    std::string name(pointer + 1);
    for (char& c : name) {
        if (c == '/')
            c = '.';
    }
    return name;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

template <typename T>
T Field(const json& doc, const char* pointer, T fallback) {
    json::json_pointer p(pointer);
    // get<T> throws on a value of another type; every field read this way has a kind rule that
    // Parse enforced before storing the document.
    return doc.contains(p) ? doc.at(p).get<T>() : fallback;
}

}  // namespace

std::string MachineProfile::Locate(const std::string& programDirectory, std::string* problem) {
    // A set, non-empty variable overrides the folder beside the program, and when it names no
    // folder there is no fallback.
    const char* fromEnvironment = std::getenv("TARNWELL_MACHINE");
    if (fromEnvironment && *fromEnvironment) {
        if (IsDirectory(fromEnvironment))
            return fromEnvironment;
        *problem = std::string("the machine profile \"") + fromEnvironment +
                   "\" named by TARNWELL_MACHINE is not a folder";
        return {};
    }
    // Without the variable, a "machine" folder beside the program is used, e.g. /opt/app/machine
    // for /opt/app.
    std::string beside = programDirectory + "/machine";
    if (IsDirectory(beside))
        return beside;
    *problem =
        "no machine profile: TARNWELL_MACHINE is not set and \"" + beside + "\" does not exist";
    return {};
}

bool MachineProfile::Load(const std::string& directory, std::string* problem) {
    directory_ = directory;
    std::string file = PathOf("machine.json");
    std::string text;
    // The stamp is taken before the read, so a change landing during the read makes the next
    // Refresh read again.
    stamp_ = StampOf(file);
    if (!ReadWholeFile(file, &text)) {
        *problem = file + ": cannot be read (every machine profile needs one)";
        return false;
    }
    return Parse(text, file, problem);
}

bool MachineProfile::Parse(const std::string& text, const std::string& fileName,
                           std::string* problem) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        size_t line = 1, column = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        // The library's own text starts with its position; ours is the line and column above.
        if (auto pos = what.find(": "); pos != std::string::npos)
            what = what.substr(pos + 2);
        // A second prefix is stripped only when what remains starts with "parse error", leaving
        // just the description.
        if (auto pos = what.find(": ");
            pos != std::string::npos && what.rfind("parse error", 0) == 0) {
            what = what.substr(pos + 2);
        }
        *problem = fileName + " line " + std::to_string(line) + ", column " +
                   std::to_string(column) + ": " + what;
        return false;
    } catch (const json::exception& e) {
        // A number too large for any type, for one.
        std::string what = e.what();
        // Drops the library's bracketed exception tag so only the description is shown.
        if (auto pos = what.find("] "); pos != std::string::npos)
            what = what.substr(pos + 2);
        *problem = fileName + ": " + what;
        return false;
    }
    // Rules are pointers into an object, so any other top-level value is refused.
    if (!doc.is_object()) {
        *problem = fileName + ": the document must be an object";
        return false;
    }
    // Checked in table order, so a wrong "/os" is reported before any of its members.
    for (const FieldRule& rule : kFieldRules) {
        json::json_pointer p(rule.pointer);
        if (doc.contains(p) && !Matches(doc.at(p), rule.kind)) {
            *problem = fileName + ": \"" + FieldName(rule.pointer) + "\" must be " +
                       KindName(rule.kind) + ", not " + std::string(doc.at(p).type_name()) + " " +
                       doc.at(p).dump();
            return false;
        }
    }
    if (auto devices = doc.find("devices"); devices != doc.end()) {
        if (std::string wrong = CheckDevices(*devices); !wrong.empty()) {
            *problem = fileName + ": " + wrong;
            return false;
        }
    }
    if (auto wmi = doc.find("wmi"); wmi != doc.end()) {
        if (std::string wrong = CheckWmi(*wmi); !wrong.empty()) {
            *problem = fileName + ": " + wrong;
            return false;
        }
    }
    // Only a document that passed every check reaches here; generation_ counts accepted documents.
    document_ = std::move(doc);
    ++generation_;
    return true;
}

void MachineProfile::Refresh() {
    if (directory_.empty())
        return;
    std::string file = PathOf("machine.json");
    FileStamp now = StampOf(file);
    // Same inode, size and both times count as the same content, so the file is not read again.
    if (now == stamp_)
        return;
    std::string text, problem;
    // On a read or parse failure the stamp stays as it was, so the same bad file is tried again on
    // each Refresh while the previous document stays in force.
    if (ReadWholeFile(file, &text) && Parse(text, file, &problem))
        stamp_ = now;
}

bool MachineProfile::Update(const std::function<bool(json&, std::string*)>& change,
                            std::string* problem) {
    if (directory_.empty()) {
        *problem = "no machine profile";
        return false;
    }
    // Held until return, so no other Update can write between this read and the write below.
    FileLock lock(PathOf(".machine.lock"));
    std::string file = PathOf("machine.json");
    std::string text;
    if (!ReadWholeFile(file, &text)) {
        *problem = file + ": cannot be read";
        return false;
    }
    FileStamp before = StampOf(file);
    // Reading again under the lock picks up other writers' changes, so the edit applies to the
    // latest file and not to the cached document.
    if (!Parse(text, file, problem))
        return false;
    stamp_ = before;
    // The edit works on a copy; if it declines or the write fails, document_ keeps the content
    // just parsed.
    json changed = document_;
    if (!change(changed, problem))
        return false;
    // Written with a two-space indent and a final newline.
    if (!WriteFileAtomically(file, changed.dump(2) + "\n", problem))
        return false;
    document_ = std::move(changed);
    // The new file's stamp, so the next Refresh does not read again what this call just wrote.
    stamp_ = StampOf(file);
    // generation_ rises once for the parse above and once more for the edit.
    ++generation_;
    return true;
}

OsVersionInfo MachineProfile::OsVersion() const {
    OsVersionInfo os;
    const json& d = document_;
    // Each missing field keeps the default OsVersionInfo already holds.
    os.major = Field(d, "/os/major", os.major);
    os.minor = Field(d, "/os/minor", os.minor);
    os.build = Field(d, "/os/build", os.build);
    os.platformId = Field(d, "/os/platformId", os.platformId);
    os.productType = Field(d, "/os/productType", os.productType);
    os.servicePack = Field(d, "/os/servicePack", os.servicePack);
    os.servicePackMajor = Field(d, "/os/servicePackMajor", os.servicePackMajor);
    os.servicePackMinor = Field(d, "/os/servicePackMinor", os.servicePackMinor);
    os.edition = Field(d, "/os/edition", os.edition);
    os.is64Bit = Field(d, "/os/is64Bit", os.is64Bit);
    os.processIs64Bit = Field(d, "/os/processIs64Bit", os.processIs64Bit);
    os.tabletPC = Field(d, "/os/tabletPC", os.tabletPC);
    os.mediaCenter = Field(d, "/os/mediaCenter", os.mediaCenter);
    os.serverR2 = Field(d, "/os/serverR2", os.serverR2);
    os.systemDefaultUILanguage =
        Field(d, "/os/systemDefaultUILanguage", os.systemDefaultUILanguage);
    os.userDefaultUILanguage = Field(d, "/os/userDefaultUILanguage", os.userDefaultUILanguage);
    return os;
}

PowerStatus MachineProfile::Power() const {
    PowerStatus power;
    power.acLineStatus = Field(document_, "/power/acLineStatus", power.acLineStatus);
    power.batteryFlag = Field(document_, "/power/batteryFlag", power.batteryFlag);
    power.batteryLifePercent =
        Field(document_, "/power/batteryLifePercent", power.batteryLifePercent);
    return power;
}

bool MachineProfile::Elevated() const {
    // A profile without "elevated" is treated as elevated.
    return Field(document_, "/elevated", true);
}

const nlohmann::json* MachineProfile::Environment() const {
    auto it = document_.find("environment");
    // Null when the profile has no environment; the pointer stays valid until Parse or Update
    // replaces the document.
    return it == document_.end() ? nullptr : &*it;
}

}  // namespace tw::port::sim
