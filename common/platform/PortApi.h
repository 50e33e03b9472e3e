#pragma once
// The port is compiled into the core library (and into the helper); the core library exports it
// so that the programs linking it share one machine.
#if defined(_WIN32)
// The Windows build exports every name of the core library (the linker's export-all), since
// the port's classes cross the module boundary as a whole.
#define TW_PORT_API
#else
#define TW_PORT_API __attribute__((visibility("default")))
#endif
