#pragma once
#include <functional>
#include <mutex>
#include <string>

#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// Real child processes. A program path from outside data is turned into a native one; a bare
// name is looked up in the current folder, the profile's bin/ and the machine's built-in
// programs; a file starting with "#!" runs through its interpreter whatever its name. Children
// see TARNWELL_MACHINE and find bin/ and the built-ins first on their PATH.
class SimProcesses : public Processes {
public:
    using EventSink = std::function<void(const std::string&, const std::string&)>;
    SimProcesses(const MachineProfile& profile, Shell& shell, EventSink events)
        : profile_(profile), shell_(shell), events_(std::move(events)) {}

    std::unique_ptr<Process> Start(const std::string& commandLine, bool noWindow,
                                   long* error) override;
    long RunCaptured(const std::string& commandLine, std::string* output,
                     uint32_t* exitCode) override;
    // The elevation prompt is a message box with the caption kElevationPrompt: the machine's
    // set answer for it decides (yes when none is set).
    std::unique_ptr<Process> StartElevated(const std::string& commandLine,
                                           const std::string& directory, long* error) override;
    static constexpr const char* kElevationPrompt = "User Account Control";
    // Looks among the processes of this user that run on this machine profile (they carry its
    // TARNWELL_MACHINE); a script counts by its own name, not its interpreter's.
    std::unique_ptr<Process> OpenByName(const std::string& executableName, long* error) override;

    // The program a command line names, as a native path, and its arguments text; empty when
    // no such program exists.
    std::string ResolveProgram(const std::string& commandLine, std::string* arguments);

    // Names of the built-in programs and the tool that carries them.
    static constexpr const char* kBuiltinTool = "twsimtool";
    static const char* const kBuiltinNames[3];

private:
    // Starts with the given descriptors for standard output and error (-1: inherited, or the
    // null device when `noWindow`), in `directory` when one is given, elevated when asked.
    struct SpawnOptions {
        bool noWindow = false;
        int outputFd = -1;
        std::string directory;
        bool elevated = false;
    };
    std::unique_ptr<Process> Spawn(const std::string& commandLine, const SpawnOptions& options,
                                   long* error);
    std::string FindProgram(const std::string& name);
    std::string BuiltinFolder();
    std::string MakeBuiltinFolder();

    const MachineProfile& profile_;
    Shell& shell_;
    EventSink events_;
    std::once_flag builtinsChecked_;
    std::string builtinFolder_;
};

}  // namespace tw::port::sim
