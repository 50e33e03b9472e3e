#pragma once
// Starting outside programs and waiting for them to end.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

// A started program. Dropping the object closes the handle; the program goes on running.
class TW_PORT_API Process {
public:
    virtual ~Process() = default;
    virtual uint32_t Id() const = 0;
    // Waits up to `timeoutMs` (kInfinite: without limit) without spinning. Answers 0 when the
    // program has ended (its code in `exitCode`), kWaitTimeout while it runs, or a system error.
    virtual long Wait(uint32_t timeoutMs, uint32_t* exitCode) = 0;
    virtual long Terminate(uint32_t exitCode) = 0;

    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;
    static constexpr long kWaitTimeout = 258;
};

class TW_PORT_API Processes {
public:
    virtual ~Processes() = default;
    // Starts a command line the way the system does: the program first (quoted when its path
    // holds blanks), then its arguments. The new program inherits the current directory and,
    // unless `noWindow`, the console. Answers the process, or null with a system error code in
    // `error`.
    virtual std::unique_ptr<Process> Start(const std::string& commandLine, bool noWindow,
                                           long* error) = 0;
    // Starts a command line elevated in `directory`, after the system's elevation prompt, and
    // does not wait for it. Null with kErrorCancelled when the person refused.
    virtual std::unique_ptr<Process> StartElevated(const std::string& commandLine,
                                                   const std::string& directory, long* error) = 0;
    static constexpr long kErrorCancelled = 1223;
    // The first running program of this machine whose file name is `executableName` (compared
    // without case), opened to wait for and to end; null with kErrorFileNotFound when none runs.
    virtual std::unique_ptr<Process> OpenByName(const std::string& executableName, long* error) = 0;
    // Runs a command line to its end with its standard output and error collected in `output`.
    // Answers 0 or the system error code that kept it from starting.
    virtual long RunCaptured(const std::string& commandLine, std::string* output,
                             uint32_t* exitCode) = 0;
};

}  // namespace tw::port
