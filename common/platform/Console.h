#pragma once
// The console of a command-line program: whether a person sits at it, a key press, and the
// control events (Ctrl-C, close, log-off, shutdown).
#include <functional>

#include "platform/PortApi.h"

namespace tw::port {

enum class ConsoleEvent { CtrlC = 0, CtrlBreak = 1, Close = 2, Logoff = 5, Shutdown = 6 };

class TW_PORT_API Console {
public:
    virtual ~Console() = default;
    virtual bool IsInteractive() = 0;
    // Waits for one key press without echo.
    virtual void WaitForKey() = 0;
    // The handler runs on a thread of its own, as the system's console handler does; it answers
    // whether it handled the event. Returns false when the handler could not be installed.
    virtual bool SetControlHandler(std::function<bool(ConsoleEvent)> handler) = 0;
    // How many bits of a program's exit code reach the program that started it.
    virtual int ExitStatusBits() = 0;
};

}  // namespace tw::port
