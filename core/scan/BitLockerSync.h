#pragma once
// How many volumes of the machine BitLocker protects.

#include "CoreApi.h"

class CCBitLockerSync {
public:
    static int ProtectedDrivesCountGet();
    // Whether a volume with these statuses counts as protected (-1 = not obtained).
    static bool IsProtected(long conversionStatus, long protectionStatus);
};
