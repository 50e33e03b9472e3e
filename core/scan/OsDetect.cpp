#include "scan/OsDetect.h"

#include "platform/Platform.h"

int COsDetect::GetMajorVersion() {
    return tw::port::Platform::Get().systemInfo().OsVersion().major;
}
int COsDetect::GetMinorVersion() {
    return tw::port::Platform::Get().systemInfo().OsVersion().minor;
}

// The mapping comes with the operating-system detection; until then none is active.
bool COsDetect::IsOsMappingActive() {
    return false;
}
std::string COsDetect::GetOSMappingActiveMessage() {
    return {};
}
