#include "engine/Tarnwell.h"
