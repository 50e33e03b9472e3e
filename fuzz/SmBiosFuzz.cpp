// The raw SMBIOS table: the walk over its structures and the search for the feature flag.
#include <vector>

#include "FuzzSupport.h"
#include "scan/SmBios.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCSmBios smbios;
    smbios.Attach(std::vector<uint8_t>(data, data + size));
    for (const CCSmBios::Structure& s : smbios.Structures()) {
        for (const CCSmBios::Structure& t : smbios.OfType(s.type)) {
            uint8_t byte;
            smbios.ByteAt(t, t.length, &byte);  // past the formatted part: may or may not exist
        }
    }
    bool enabled = false;
    smbios.FindSecureUpdateFeature(&enabled);
    return 0;
}
