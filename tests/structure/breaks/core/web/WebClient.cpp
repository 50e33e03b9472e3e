// One break of each rule, for the rules' own test.
#include "engine/Tarnwell.h"
