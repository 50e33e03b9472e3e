#pragma once
// Restarting and shutting down the machine, and system restore points.
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

class TW_PORT_API Power {
public:
    virtual ~Power() = default;
    // Each answers a system error code (0 = accepted).
    virtual long RestartNow() = 0;
    virtual long ScheduleShutdown(const std::string& message, int timeoutSeconds, bool restart,
                                  uint32_t reason) = 0;
    virtual bool SetRestorePoint(const std::string& description) = 0;
};

}  // namespace tw::port
