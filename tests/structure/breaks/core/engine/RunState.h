#include "engine/StatusMessage.h"
#include "public/Tarnwell.h"
