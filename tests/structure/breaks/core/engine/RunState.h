#include "engine/StatusMessage.h"
#include "engine/Tarnwell.h"
