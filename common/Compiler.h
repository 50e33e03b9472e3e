#pragma once
// What differs between the compilers and C libraries the programs are built with.
#include <ctime>

// printf-style checking of a function's format: the Windows build's C library is told to
// follow C99 (%zu, %lld), so its checks are those of the GNU format.
#if defined(__MINGW32__)
#define TW_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define TW_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#endif

// A name this module offers to the other modules of the process, which look it up by name;
// references inside the module bind to its own copy.
#if defined(_WIN32)
#define TW_MODULE_EXPORT __declspec(dllexport)
#else
#define TW_MODULE_EXPORT [[gnu::visibility("protected")]]
#endif

namespace tw {

// The local calendar time of a moment, thread-safely, as each C library offers it.
inline bool LocalTime(std::time_t moment, std::tm* local) {
#if defined(_WIN32)
    return localtime_s(local, &moment) == 0;
#else
    return localtime_r(&moment, local) != nullptr;
#endif
}

}  // namespace tw
