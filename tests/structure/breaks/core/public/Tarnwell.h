#include "CoreApi.h"
#include "engine/RunState.h"
#include "model/PackageEx.h"
