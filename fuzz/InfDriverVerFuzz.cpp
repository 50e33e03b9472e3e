// INF files: the DriverVer line and the models sections.
#include "FuzzSupport.h"
#include "platform/sim/InfFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = twfuzz::Text(data, size);
    tw::port::sim::InfDriverVer version;
    tw::port::sim::ParseInfDriverVer(text, &version);
    tw::port::sim::ParseInfHardwareIds(text);
    return 0;
}
