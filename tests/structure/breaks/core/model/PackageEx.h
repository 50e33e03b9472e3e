#include "model/PackageDescription.h"
#include "scan/DriverMatching.h"
