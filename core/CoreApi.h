#pragma once
// What the core library exports to the programs that link it.
#if defined(_WIN32)
// The Windows build exports every name of the core library (the linker's export-all), since
// the port's classes cross the module boundary as a whole.
#define TW_CORE_API
#else
#define TW_CORE_API __attribute__((visibility("default")))
#endif
