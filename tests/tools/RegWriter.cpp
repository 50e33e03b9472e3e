// Writes values into a machine profile's registry through the registry wrapper, as the
// programs do: tw_regwriter <prefix> <count> [<first>]. The profile comes from TARNWELL_MACHINE.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "RegKey.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tw_regwriter <prefix> <count> [<first>]\n");
        return 2;
    }
    std::string problem;
    if (!tw::port::Platform::Check(&problem)) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    std::string prefix = argv[1];
    int count = std::atoi(argv[2]);
    int first = argc > 3 ? std::atoi(argv[3]) : 0;
    CCRegKey key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Stress", tw::win::kKeyAllAccess);
    if (!key.Create()) {
        std::fprintf(stderr, "create failed: %ld\n", key.GetLastError());
        return 1;
    }
    for (int i = first; i < first + count; ++i) {
        if (!key.SetDWORDValue((prefix + std::to_string(i)).c_str(), static_cast<uint32_t>(i))) {
            std::fprintf(stderr, "write %d failed: %ld\n", i, key.GetLastError());
            return 1;
        }
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
