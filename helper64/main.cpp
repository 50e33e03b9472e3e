// TarnwellCore64: installs INF drivers and reads device-class names for the core library, which
// starts it and talks to it over a pipe, one request per connection, until it says "/exit".
#include <cstdio>
#include <string>

#include "HelperService.h"
#include "Trace.h"
#include "install/HelperPipe.h"
#include "platform/Platform.h"

namespace {
// Printed and logged when the helper is started with any arguments other than the single serve
// argument.
constexpr const char* kOnlyFromCore = "This executable can only be called from TarnwellCore.dll.";
}

int main(int argc, char** argv) {
    TRACE_FUNCTION("main");
    TRACE_INTERNAL(tw::trace::kInfo, "BUILD INFORMATION", "NODEBUG; TIME=%s, %s, this=0x%p",
                   __DATE__, __TIME__, static_cast<void*>(&traceScope_));
    std::string commandLine;
    // The arguments are joined with single spaces only for the log; the check below uses argv
    // itself.
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    TRACE_INTERNAL(tw::trace::kInfo, "CommandLine", "%s", commandLine.c_str());
    // Exactly one argument, equal to kServeArgument, is accepted; anything else ends with exit
    // code 1.
    if (argc != 2 || std::string(argv[1]) != tw::helper::kServeArgument) {
        std::printf("%s\n", kOnlyFromCore);
        TRACE_INTERNAL(tw::trace::kWarning, kOnlyFromCore, "%s", "");
        return 1;
    }
    std::string problem;
    if (!tw::port::Platform::Check(&problem)) {
        std::fprintf(stderr, "TarnwellCore64: %s\n", problem.c_str());
        return 2;
    }
    long error = 0;
    // Exit codes: 1 for wrong arguments, 2 when the platform check fails, 3 for pipe errors.
    auto server = tw::port::Platform::Get().pipes().CreateServer(tw::helper::kPipeName, &error);
    if (!server) {
        // Without its pipe the helper cannot serve; the core library gives up after its tries.
        std::printf("Error: %ld\n", error);
        TRACE_INTERNAL(tw::trace::kWarning, "CreateNamedPipe returned an error.",
                       "GetLastError: %ld", error);
        return 3;
    }
    bool exit = false;
    // Each turn serves one connection: Next waits for a client and reads up to kMessageBytes, and
    // Reply answers it. exit is tested only here, so the reply to "/exit" is still sent before the
    // loop ends.
    while (!exit) {
        TRACE_INTERNAL(tw::trace::kVerbose, "Waiting for client to connect...", "%s", "");
        std::string request;
        // A failed wait ends the service with 3, even after earlier requests succeeded.
        if (long rc = server->Next(&request, tw::helper::kMessageBytes); rc != 0) {
            TRACE_INTERNAL(tw::trace::kWarning, "ConnectNamedPipe failed", "GetLastError: %ld", rc);
            return 3;
        }
        TRACE_INTERNAL(tw::trace::kVerbose, "Client connected.", "%s", "");
        std::string reply;
        // An empty request gets an empty reply without reaching HandleRequest.
        if (!request.empty()) {
            TRACE_INTERNAL(tw::trace::kInfo, "Command line", "%s", request.c_str());
            std::printf("command line: %s\n", request.c_str());
            std::fflush(stdout);
            reply = tw::helper::HandleRequest(request, &exit);
        }
        TRACE_INTERNAL(tw::trace::kInfo, "Return string", "%s", reply.c_str());
        server->Reply(reply);
    }
    TRACE_LEAVE("ret=%d", 0);
    return 0;
}
