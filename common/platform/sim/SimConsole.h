#pragma once
#include "platform/Console.h"

namespace tw::port::sim {

// Signals stand for the console's control events: SIGINT is Ctrl-C, SIGQUIT Ctrl-Break, SIGHUP
// the closed console, SIGTERM a shutdown. The handler runs on a thread of its own.
class SimConsole : public Console {
public:
    bool IsInteractive() override;
    void WaitForKey() override;
    bool SetControlHandler(std::function<bool(ConsoleEvent)> handler) override;
    int ExitStatusBits() override { return 8; }
};

}  // namespace tw::port::sim
