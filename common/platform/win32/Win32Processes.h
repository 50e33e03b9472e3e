/*
 * Declares the Windows Processes port: starting a command line plainly or elevated, opening a
 * running process by executable name, and running a command while capturing its output and exit
 * code.
 */
#pragma once
// Starting programs, waiting for them and the process list on Windows.
#include "platform/Processes.h"

namespace tw::port::win32 {

class Win32Processes : public Processes {
public:
    std::unique_ptr<Process> Start(const std::string& commandLine, bool noWindow,
                                   long* error) override;
    std::unique_ptr<Process> StartElevated(const std::string& commandLine,
                                           const std::string& directory, long* error) override;
    std::unique_ptr<Process> OpenByName(const std::string& executableName, long* error) override;
    long RunCaptured(const std::string& commandLine, std::string* output,
                     uint32_t* exitCode) override;
};

}  // namespace tw::port::win32
