#include "platform/sim/MachineProfile.h"
#include "platform/Platform.h"
