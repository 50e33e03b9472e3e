/*
 * Counts the volumes BitLocker protects by enumerating Win32_EncryptableVolume in the
 * volume-encryption WMI namespace, asking each instance for its conversion and protection status
 * and counting those IsProtected accepts. A status that cannot be obtained stays -1, which
 * IsProtected treats as unprotected, so a failing volume lowers the count without stopping the
 * loop. A failed connection or enumeration is traced and gives 0.
 */
#include "scan/BitLockerSync.h"

#include "Trace.h"
#include "platform/Platform.h"
#include "scan/WMIAccess.h"

namespace {
constexpr const char* kEncryptionNamespace =
    "\\\\.\\root\\cimv2\\Security\\MicrosoftVolumeEncryption";
constexpr long kFullyDecrypted = 0;
constexpr long kFullyEncrypted = 1;
constexpr long kProtectionOff = 0;

// -1 when the output parameter is missing or cannot be converted to an unsigned 32-bit value.
long Output(const tw::port::WmiParameters& out, const char* name) {
    auto it = out.find(name);
    uint32_t value = 0;
    return it != out.end() && it->second.ToUInt32(&value) ? static_cast<long>(value) : -1;
}
}  // namespace

// Fully encrypted counts only with protection on, fully decrypted never, and any other conversion
// status regardless of protection: (1,0) is false, (1,1) true, (0,1) false, (2,0) true.
bool CCBitLockerSync::IsProtected(long conversionStatus, long protectionStatus) {
    if (conversionStatus == -1 || protectionStatus == -1)
        return false;
    if (conversionStatus == kFullyEncrypted)
        return protectionStatus != kProtectionOff;
    return conversionStatus != kFullyDecrypted;  // encryption or decryption under way or paused
}

int CCBitLockerSync::ProtectedDrivesCountGet() {
    TRACE_FUNCTION("CCBitLockerSync::ProtectedDrivesCountGet");
    int count = 0;
    tw::port::OsVersionInfo os = tw::port::Platform::Get().systemInfo().OsVersion();
    // Only platform id 2 with a major version above 5 is queried; every other system reports 0
    // drives.
    if (os.platformId != 2 || os.major <= 5)
        return 0;
    CCWMIAccess wmi;
    long rc = wmi.ConnectToNamespace(kEncryptionNamespace);
    // rc carries the enumeration's state: while it is non-negative an instance is current, and the
    // loop below advances it.
    if (rc < 0 || (rc = wmi.GetClassInstances("Win32_EncryptableVolume")) < 0) {
        TRACE_INTERNAL(tw::trace::kWarning, "ConnectToNamespace or GetClassInstances failed",
                       "hr=0x%lX, '%s'", static_cast<unsigned long>(rc) & 0xFFFFFFFFul,
                       CCWMIAccess::StatusText(rc).c_str());
        return 0;
    }
    while (rc >= 0) {
        tw::port::WmiValue path;
        std::string instance;
        if (wmi.GetProperty("__RelPath", &path) >= 0)
            path.ToText(&instance);
        long conversion = -1, protection = -1, percentage = -1;
        tw::port::WmiParameters out;
        long mrc = wmi.ExecuteMethod(instance, "GetConversionStatus", &out);
        if (mrc >= 0) {
            conversion = Output(out, "ConversionStatus");
            percentage = Output(out, "EncryptionPercentage");
        } else {
            TRACE_INTERNAL(tw::trace::kWarning, "oWmi.ExecuteMethod(GetConversionStatus) failed",
                           "hr=0x%8.8lx, '%s'\ninstance='%s'",
                           static_cast<unsigned long>(mrc) & 0xFFFFFFFFul,
                           CCWMIAccess::StatusText(mrc).c_str(), instance.c_str());
        }
        mrc = wmi.ExecuteMethod(instance, "GetProtectionStatus", &out);
        if (mrc >= 0) {
            protection = Output(out, "ProtectionStatus");
        } else {
            TRACE_INTERNAL(tw::trace::kWarning, "oWmi.ExecuteMethod(GetProtectionStatus) #1 failed",
                           "hr=0x%8.8lx, '%s'\ninstance='%s'",
                           static_cast<unsigned long>(mrc) & 0xFFFFFFFFul,
                           CCWMIAccess::StatusText(mrc).c_str(), instance.c_str());
        }
        TRACE_INTERNAL(tw::trace::kVerbose, "GetConversionStatus and GetProtectionStatus succeeded",
                       "\ninstance='%s', ulConversionStatus=%ld, ulProtectionStatus=%ld, "
                       "ulEncryptionPercentage=%ld",
                       instance.c_str(), conversion, protection, percentage);
        if (IsProtected(conversion, protection))
            ++count;
        rc = wmi.GetNextWMIInstanceInEnumerator();
    }
    TRACE_LEAVE("ret=%d", count);
    return count;
}
