#include "install/RestartManager.h"
#include "maintenance/RestartManager.h"
