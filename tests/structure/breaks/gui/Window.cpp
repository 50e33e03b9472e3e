#include "platform/Platform.h"
#include "platform/sim/MachineProfile.h"
#include "public/Tarnwell.h"
#include "scan/ScanResults.h"
