#pragma once

class CCElevation {
public:
    // Whether the process runs elevated; systems before NT 6.0 know no elevation and answer true.
    static bool IsElevated();
};
