#include "engine/XmlLog.h"
#include "scan/WMI.h"
