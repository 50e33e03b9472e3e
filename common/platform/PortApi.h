#pragma once
// The port is compiled into the core library (and into the helper); the core library exports it
// so that the programs linking it share one machine.
#define TW_PORT_API __attribute__((visibility("default")))
