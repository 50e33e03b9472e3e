// twcmd: the console front end of the update engine.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "ExitCodes.h"
#include "platform/Platform.h"
#include "platform/ProgramArguments.h"

namespace {
// The machine itself cannot be used (no profile, a broken machine or registry file); outside
// the product's table because no real PC can be in that state.
constexpr int kExitMachineUnusable = 2;
}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    if (!tw::port::Platform::Check(&problem)) {
        std::fprintf(stderr, "twcmd: %s\n", problem.c_str());
        return kExitMachineUnusable;
    }
    tw::port::ProgramArguments arguments(argc, argv);
    CCommandLine commandLine;
    int code = commandLine.Run(arguments.argc(), arguments.argv());
    return ExitStatusFor(code, tw::port::Platform::Get().console().ExitStatusBits());
}
