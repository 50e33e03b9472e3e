// The facade holds the parts: the first two are allowed.
#include "install/InstallRun.h"
#include "scan/ScanResults.h"
#include "maintenance/Update.h"
