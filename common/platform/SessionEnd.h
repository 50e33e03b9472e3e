#pragma once
// The end of the user's session (log-off, shutdown) as a window program learns of it: the
// termination signal here, the session-end messages on Windows.
#include <functional>
#include <memory>

#include "platform/PortApi.h"

namespace tw::port {

class TW_PORT_API SessionEnd {
public:
    // Stops watching when dropped; no call of the handler starts after that.
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    // Calls `handler` on a thread of its own each time the session is ending. Null when the
    // watch could not be set up. One watch per process at a time.
    static std::unique_ptr<Watch> Start(std::function<void()> handler);

    // On Windows the session-end messages go to a hidden top-level window of this class.
    static constexpr const wchar_t* kWindowClass = L"TarnwellSessionEnd";
};

}  // namespace tw::port
