// Holds the front ends' single-instance mutex on the profile named by TARNWELL_MACHINE until
// its standard input closes, as a running program would.
#include <cstdio>
#include <string>

#include "platform/Platform.h"

int main() {
    bool existed = false;
    auto mutex = tw::port::Platform::Get().sync().CreateNamedMutex(
        "Global\\{7792B04F-A36F-4faa-99F5-F3082F7AC5FA}", &existed);
    std::printf(existed ? "existed\n" : "held\n");
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF) {
    }
    return 0;
}
