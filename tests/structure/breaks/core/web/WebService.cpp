#include "engine/SlimZip.h"
#include "install/SlimZip.h"
