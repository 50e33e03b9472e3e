// registry.reg text: parsing never fails badly, and what is written back reads as the same store.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/sim/RegStore.h"

using tw::port::sim::FormatRegText;
using tw::port::sim::ParseRegText;
using tw::port::sim::RegParseError;
using tw::port::sim::RegStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RegStore store;
    RegParseError error;
    if (!ParseRegText(twfuzz::Text(data, size), &store, &error))
        return 0;
    const std::string written = FormatRegText(store);
    RegStore again;
    if (!ParseRegText(written, &again, &error) || FormatRegText(again) != written) {
        std::fprintf(stderr, "the written registry file does not read back: line %d: %s\n",
                     error.line, error.message.c_str());
        std::abort();
    }
    return 0;
}
