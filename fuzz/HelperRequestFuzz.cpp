// Requests to the 64-bit helper, as they arrive over its pipe.
#include "FuzzSupport.h"
#include "HelperService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool exit = false;
    tw::helper::HandleRequest(twfuzz::Text(data, size), &exit);
    return 0;
}
