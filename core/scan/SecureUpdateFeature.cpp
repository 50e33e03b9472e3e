// The maker's SMBIOS feature information: whether the BIOS enforces secure updates.
#include <cstring>

#include "Trace.h"
#include "platform/Platform.h"
#include "public/Support.h"
#include "scan/SmBios.h"

namespace {
// Both the OEM structure and the feature structure must have exactly this formatted-part length;
// structures of any other length are skipped.
constexpr uint8_t kFeatureLength = 0x10;
constexpr const char kOemSignature[] = "_VY_OEM_";

// Copies `count` bytes starting at `offset` from the structure's start. It stops with false at the
// first byte outside the table, and the bytes before that one stay written to `out`.
bool BytesAt(const CCSmBios& smbios, const CCSmBios::Structure& s, size_t offset, size_t count,
             uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        if (!smbios.ByteAt(s, offset + i, &out[i]))
            return false;
    }
    return true;
}
}  // namespace

// Reads the raw table from the first instance of the WMI class in root\wmi and passes it to
// `smbios`. The method fails if the query fails, if there is no instance or no SMBiosData
// property, or if that property is not an array. It also fails if the array is empty or any item
// is not an integer from 0 to 255.
bool CSupport::GetSmbiosDataFromWmi(CCSmBios& smbios) {
    TRACE_FUNCTION("CSupport::GetSmbiosDataFromWmi");
    std::vector<tw::port::WmiInstance> instances;
    long rc = tw::port::Platform::Get().wmi().Instances("root\\wmi", "MSSmBios_RawSMBiosTables",
                                                        &instances);
    // A negative status is taken as failure. Zero and positive status codes both go on.
    if (rc < 0) {
        TRACE_INTERNAL(tw::trace::kError, "oWmi.GetClassInstances failed", "hRes=0x%8.8lx",
                       static_cast<unsigned long>(rc));
        return false;
    }
    const tw::port::WmiValue* value =
        instances.empty() ? nullptr : instances.front().Find("SMBiosData");
    if (!value) {
        TRACE_INTERNAL(tw::trace::kError, "SMBiosData cannot be read", "hRes=0x%8.8lx", 0ul);
        return false;
    }
    if (value->type != tw::port::WmiValue::Type::Array) {
        TRACE_INTERNAL(tw::trace::kError, "invalid data type of SMBiosData item", "vValue.vt=%d",
                       static_cast<int>(value->type));
        return false;
    }
    if (value->items.empty()) {
        TRACE_INTERNAL(tw::trace::kError, "Memory allocation error#2", "%s", "");
        return false;
    }
    // Each item becomes one byte, in array order, so the table keeps the order WMI reports.
    std::vector<uint8_t> bytes;
    for (const tw::port::WmiValue& item : value->items) {
        if (item.type != tw::port::WmiValue::Type::Integer || item.integer < 0 ||
            item.integer > 255) {
            TRACE_INTERNAL(tw::trace::kError, "invalid data type of SMBiosData item",
                           "vValue.vt=%d", static_cast<int>(item.type));
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(item.integer));
    }
    smbios.Attach(std::move(bytes));  // a broken tail keeps the structures before it
    return true;
}

bool CSupport::Check_VYOEM_FeatureInfo(bool* pfSecureUpdateEnabled) {
    // The trace reads `*pfSecureUpdateEnabled` before anything sets it, so the caller must pass an
    // initialized flag. When no feature structure is found, the flag keeps that value.
    TRACE_FUNCTION_ARGS("CSupport::Check_VYOEM_FeatureInfo", "fSecureUpdateEnabled=0x%s",
                        *pfSecureUpdateEnabled ? "1" : "0");
    CCSmBios smbios;
    if (!GetSmbiosDataFromWmi(smbios)) {
        TRACE_INTERNAL(tw::trace::kError, "GetSmbiosDataFromWmi failed", "%s", "");
        return false;
    }
    bool found = smbios.FindSecureUpdateFeature(pfSecureUpdateEnabled);
    TRACE_LEAVE("ret=%s, fSecureUpdateEnabled=%s", found ? "true" : "false",
                *pfSecureUpdateEnabled ? "true" : "false");
    return found;
}

bool CCSmBios::FindSecureUpdateFeature(bool* pfSecureUpdateEnabled) const {
    TRACE_FUNCTION("CCSmBios::FindSecureUpdateFeature");
    const CCSmBios& smbios = *this;
    // The maker's OEM structure names the type its feature structures carry.
    bool anyLength16 = false, oemFound = false;
    uint8_t oemType = 0;
    // First pass: the first length-0x10 structure whose byte 4 is zero, whose bytes 12 to 19 equal
    // the signature and whose byte 20 is nonzero gives the type to search for. Byte 20 lies
    // outside the formatted part, but ByteAt only checks the table's end.
    for (const CCSmBios::Structure& s : smbios.Structures()) {
        if (s.length != kFeatureLength)
            continue;
        anyLength16 = true;
        uint8_t b[17];
        if (BytesAt(smbios, s, 4, 1, b) && b[0] == 0 && BytesAt(smbios, s, 12, 9, b) &&
            std::memcmp(b, kOemSignature, 8) == 0 && b[8] != 0) {
            oemType = s.type;
            oemFound = true;
            TRACE_INTERNAL(tw::trace::kInfo, "SMBIOS _VY_OEM_ data struct found", "ucType = 0x%x",
                           oemType);
            break;
        }
    }
    if (!anyLength16)
        TRACE_INTERNAL(tw::trace::kWarning, "No matching struct with length 0x10 found", "%s", "");
    bool found = false;
    if (oemFound) {
        // Second pass: structures of the OEM type in table order. The first one with length 0x10,
        // bytes 4 and 5 equal to 3 and 11, and eight readable bytes at offset 12 decides the
        // result.
        std::vector<CCSmBios::Structure> ofType = smbios.OfType(oemType);
        if (ofType.empty())
            TRACE_INTERNAL(tw::trace::kWarning, "No matching structs found with type 0x%x", "0x%x",
                           oemType);
        for (const CCSmBios::Structure& s : ofType) {
            uint8_t id[2], value[8];
            if (s.length != kFeatureLength || !BytesAt(smbios, s, 4, 2, id) || id[0] != 3 ||
                id[1] != 11 || !BytesAt(smbios, s, 12, 8, value)) {
                continue;
            }
            // The eight bytes are read little-endian: value[0] is the lowest byte. For example,
            // value[0] = 0x02 with the rest zero gives 0x2, so bit 1 is set and the flag becomes
            // true. With value[0] = 0x01 it becomes false.
            uint64_t information = 0;
            for (int i = 7; i >= 0; --i)
                information = (information << 8) | value[i];
            TRACE_INTERNAL(tw::trace::kInfo, "SMBIOS _VY_OEM_ Feature info struct found",
                           "ullPlatformInformation = 0x%llx",
                           static_cast<unsigned long long>(information));
            *pfSecureUpdateEnabled = (information >> 1) & 1;
            found = true;
            break;
        }
    }
    return found;
}
