// The part of Platform that is the same for every port: the process's platform, which a test
// may replace, and the count of replacements.
#include "platform/Platform.h"

#include <atomic>

#include "platform/SystemPlatform.h"

namespace tw::port {
namespace {
std::atomic<Platform*> g_replacement{nullptr};
std::atomic<unsigned> g_generation{0};
}  // namespace

Platform& Platform::Get() {
    if (Platform* replacement = g_replacement.load())
        return *replacement;
    return SystemPlatform();
}

Platform* Platform::Replace(Platform* platform) {
    ++g_generation;
    return g_replacement.exchange(platform);
}

unsigned Platform::Generation() {
    return g_generation.load();
}

bool Platform::Check(std::string* problem) {
    *problem = Get().Problem();
    return problem->empty();
}

}  // namespace tw::port
