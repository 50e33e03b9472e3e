// One break of each rule, for the rules' own test.
#include "public/Tarnwell.h"
