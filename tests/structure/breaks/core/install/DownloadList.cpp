#include "public/Tarnwell.h"
