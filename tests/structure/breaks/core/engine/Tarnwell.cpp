// The facade holds the parts (install, scan): only the maintenance include breaks a rule.
#include "install/InstallRun.h"
#include "maintenance/Update.h"
#include "scan/ScanResults.h"
