// Answers of the web service: the result element of each function the client calls.
#include <stdexcept>

#include "FuzzSupport.h"
#include "web/WebService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = twfuzz::Text(data, size);
    for (const char* function :
         {"CF1", "CF2Z", "CF4", "CF5", "CF6", "CF8", "DLS", "DFv3", "HEL", "TWWS1", "TWWS2"}) {
        try {
            CWebService::ExtractResult(function, answer);
        } catch (const std::runtime_error&) {
            // an invalid answer is reported to the caller this way
        }
    }
    return 0;
}
