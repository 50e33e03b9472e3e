#include "scan/HardwareScan.h"
#include "web/Http.h"
