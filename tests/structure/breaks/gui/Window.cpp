#include "platform/Platform.h"
#include "platform/sim/MachineProfile.h"
