// machine.json: a broken profile is refused with a message, never a crash.
#include "FuzzSupport.h"
#include "platform/sim/MachineProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::port::sim::MachineProfile profile;
    std::string problem;
    profile.Parse(twfuzz::Text(data, size), "machine.json", &problem);
    return 0;
}
