#pragma once
// What the core library exports to the programs that link it.
#define TW_CORE_API __attribute__((visibility("default")))
