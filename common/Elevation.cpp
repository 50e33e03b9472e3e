/*
 * Answers whether the process runs elevated from the platform's system information, recording
 * trace entries on entry, on the path for versions below 6, and on exit with the answer.
 */
#include "Elevation.h"

#include "Trace.h"
#include "platform/Platform.h"

bool CCElevation::IsElevated() {
    TRACE_RECORD("CCElevation::IsElevated", "Internal", tw::trace::kInfoCC,
                 "Method IsElevated has been entered.", "%s", "");
    tw::port::SystemInfo& system = tw::port::Platform::Get().systemInfo();
    // Starts as true, so the branch for versions below 6 returns it unchanged.
    bool elevated = true;
    if (system.OsVersion().major < 6) {
        TRACE_RECORD("CCElevation::IsElevated", "Internal", tw::trace::kInfoCC,
                     "Not Vista, but indicated elevated state!", "%s", "");
    } else {
        elevated = system.IsElevated();
    }
    TRACE_RECORD("CCElevation::IsElevated", "Internal", tw::trace::kInfoCC,
                 "Method IsElevated has been left.", "bRet=%s", elevated ? "true" : "false");
    return elevated;
}
