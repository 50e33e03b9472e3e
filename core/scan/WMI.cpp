/*
 * Reads a fixed set of machine identity values from WMI classes in root\cimv2, logs each one and
 * keeps them all in one function-static cache. Every getter calls Fill first and then returns a
 * reference into that cache. The first getter call therefore runs all the queries, and later calls
 * only compare the platform generation. When that generation changes, Fill queries everything
 * again and overwrites the same strings in place. The serial number and BIOS release are derived
 * from raw values rather than read directly.
 */
#include "public/WMI.h"

#include <cctype>

#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"
#include "public/XmlLog.h"

namespace {

// Shortest serial that Acceptable takes.
constexpr size_t kMinSerialChars = 10;

// Cached values; filled and platformGeneration together decide whether Fill must query again.
struct Identity {
    bool filled = false;
    unsigned platformGeneration = 0;  // the machine the values were read from
    std::string baseBoardManufacturer, baseBoardProduct, computerSystemManufacturer,
        computerSystemName, computerSystemProductName, enclosureSerial, biosSerial, serialNumber,
        osCaption, biosReleaseDate, biosRelease;
};

// Created on first use and shared by Fill and every getter, so references handed out by getters
// stay valid but their contents change when Fill re-reads.
Identity& Cache() {
    static Identity identity;
    return identity;
}

// Logs the prefix plus the value even when the value is empty, so a failed read still leaves a log
// line with nothing after the prefix.
void Store(std::string& field, const std::string& value, const char* logPrefix) {
    field = value;
    g_log.Write(XmlLogInformation, logPrefix + value);
}

// A serial passes only with at least kMinSerialChars characters and a letter first: "ABC1234567"
// passes, "1234567890" fails on its first character, and "ABC123" is too short. The size test runs
// first, so an empty string is never indexed, and the cast keeps isalpha defined for bytes above
// 127.
bool Acceptable(const std::string& serial) {
    return serial.size() >= kMinSerialChars && std::isalpha(static_cast<unsigned char>(serial[0]));
}

}  // namespace

// Takes only the first instance of the class and returns its field trimmed. Query failure, no
// instances, a missing field and a value with no text all give an empty string, which looks the
// same as a genuinely empty value.
std::string CWMI::GetWMIValue(const std::string& sWMIClass, const std::string& sFieldName) {
    TRACE_FUNCTION_ARGS("CWMI::GetWMIValue", "sWMIClass: %s, sFieldName: %s", sWMIClass.c_str(),
                        sFieldName.c_str());
    std::vector<tw::port::WmiInstance> instances;
    long rc = tw::port::Platform::Get().wmi().Instances("root\\cimv2", sWMIClass, &instances);
    // Masked to 32 bits so a negative code prints as eight hex digits even where long is 64 bits.
    TRACE_INTERNAL(tw::trace::kVerbose, "", "SELECT * FROM %s: hr=0x%lX", sWMIClass.c_str(),
                   static_cast<unsigned long>(rc) & 0xFFFFFFFFul);
    if (rc < 0) {
        TRACE_INTERNAL(tw::trace::kError, "ExecQuery failed!", "%s", "");
        return {};
    }
    if (instances.empty()) {
        TRACE_INTERNAL(tw::trace::kWarning, "Next returned no objects.", "%s", "");
        return {};
    }
    const tw::port::WmiValue* value = instances.front().Find(sFieldName);
    if (!value) {
        TRACE_INTERNAL(tw::trace::kError, "Get failed!", "%s", "");
        return {};
    }
    std::string text;
    if (!value->ToText(&text))
        return {};  // null, arrays and objects have no text
    return tw::Trim(text);
}

// Keeps the last space-separated word, then drops everything before its first digit: "ABC V1.23"
// gives the word "V1.23" and the result "1.23". Without a space the whole text is the word, a word
// without digits is returned as is, and a trailing space gives an empty result.
std::string CWMI::BiosReleaseFromSMBIOSVersion(const std::string& sVersion) {
    std::string word = sVersion.substr(
        sVersion.find_last_of(' ') == std::string::npos ? 0 : sVersion.find_last_of(' ') + 1);
    size_t digit = word.find_first_of("0123456789");
    return digit == std::string::npos ? word : word.substr(digit);
}

// Both inputs are upper-cased before testing, so any result is upper case. The enclosure serial
// wins over the BIOS one, and an empty string means neither passed.
std::string CWMI::ChooseSerialNumber(const std::string& sEnclosure, const std::string& sBios) {
    std::string enclosure = tw::ToUpper(sEnclosure);
    if (Acceptable(enclosure))
        return enclosure;
    std::string bios = tw::ToUpper(sBios);
    if (Acceptable(bios))
        return bios;
    return {};
}

void CWMI::Fill() {
    Identity& id = Cache();
    unsigned generation = tw::port::Platform::Generation();
    // filled is set before any query, so failed reads are cached as empty strings and are not
    // retried until the generation changes.
    if (id.filled && id.platformGeneration == generation)
        return;
    id.filled = true;
    id.platformGeneration = generation;
    TRACE_FUNCTION("CWMI::Fill");
    Store(id.baseBoardManufacturer, GetWMIValue("Win32_BaseBoard", "Manufacturer"),
          "Win32_BaseBoard.Manufacturer: ");
    Store(id.baseBoardProduct, GetWMIValue("Win32_BaseBoard", "Product"),
          "Win32_BaseBoard.Product: ");
    Store(id.computerSystemManufacturer, GetWMIValue("Win32_ComputerSystem", "Manufacturer"),
          "Win32_ComputerSystem.Manufacturer: ");
    Store(id.computerSystemName, GetWMIValue("Win32_ComputerSystem", "Name"),
          "Win32_ComputerSystem.Name: ");
    Store(id.computerSystemProductName, GetWMIValue("Win32_ComputerSystemProduct", "Name"),
          "Win32_ComputerSystemProduct.Name: ");
    Store(id.osCaption, GetWMIValue("Win32_OperatingSystem", "Caption"),
          "Win32_OperatingSystem.Caption: ");
    Store(id.biosReleaseDate, GetWMIValue("Win32_BIOS", "ReleaseDate"), "Win32_BIOS.ReleaseDate: ");
    Store(id.biosRelease,
          BiosReleaseFromSMBIOSVersion(GetWMIValue("Win32_BIOS", "SMBIOSBIOSVersion")),
          "BIOS Release (from Win32_BIOS.SMBIOSBIOSVersion): ");
    // Both raw serials must be stored before the last line, which reads them back from the cache
    // to choose the serial number.
    Store(id.enclosureSerial, GetWMIValue("Win32_SystemEnclosure", "SerialNumber"),
          "Win32_SystemEnclosure.SerialNumber: ");
    Store(id.biosSerial, GetWMIValue("Win32_BIOS", "SerialNumber"), "Win32_BIOS.SerialNumber: ");
    Store(id.serialNumber, ChooseSerialNumber(id.enclosureSerial, id.biosSerial), "SerialNumber: ");
}

// Each generated getter fills the cache if needed and returns a reference into it.
#define TW_CWMI_GETTER(Name, field)   \
    const std::string& CWMI::Name() { \
        Fill();                       \
        return Cache().field;         \
    }
TW_CWMI_GETTER(GetBaseBoardManufacturer, baseBoardManufacturer)
TW_CWMI_GETTER(GetBaseBoardProduct, baseBoardProduct)
TW_CWMI_GETTER(GetComputerSystemManufacturer, computerSystemManufacturer)
TW_CWMI_GETTER(GetComputerSystemName, computerSystemName)
TW_CWMI_GETTER(GetComputerSystemProductName, computerSystemProductName)
TW_CWMI_GETTER(GetSerialNumber, serialNumber)
TW_CWMI_GETTER(GetOperatingSystemCaption, osCaption)
TW_CWMI_GETTER(GetBIOSReleaseDate, biosReleaseDate)
TW_CWMI_GETTER(GetBIOSReleaseFromSMBIOS, biosRelease)
#undef TW_CWMI_GETTER
