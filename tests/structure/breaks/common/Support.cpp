#include "scan/WMI.h"
