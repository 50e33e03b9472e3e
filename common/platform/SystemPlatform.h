#pragma once
// What each port defines for the shared part of Platform (Platform.cpp): the process's own
// platform, made on first use. Only the port's sources include this.
#include "platform/Platform.h"

namespace tw::port {

Platform& SystemPlatform();

}  // namespace tw::port
