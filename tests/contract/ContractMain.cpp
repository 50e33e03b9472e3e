// The contract tests' program. Started with "--contract-child <what>" it is the child that a
// test starts: it ends with a code, sleeps, prints, or reports whether a named mutex is held.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "PortContract.h"
#include "platform/ProgramArguments.h"

namespace contract {

std::string ChildCommand(tw::port::Platform& platform, const std::string& what) {
    return "\"" + platform.shell().ExecutablePath() + "\" --contract-child " + what;
}

std::string UniqueName(const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    return stem + "-" + std::to_string(tw::port::Platform::Get().systemInfo().ProcessId()) + "-" +
           std::to_string(++counter);
}

}  // namespace contract

namespace {

int RunChild(int argc, char** argv) {
    const std::string what = argv[2];
    const std::string argument = argc > 3 ? argv[3] : "";
    if (what == "exit")
        return static_cast<int>(std::stoul(argument));
    if (what == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoul(argument)));
        return 0;
    }
    if (what == "print") {
        std::printf("%s\n", argument.c_str());
        return 0;
    }
    if (what == "mutex") {
        bool existed = false;
        auto held = tw::port::Platform::Get().sync().CreateNamedMutex(argument, &existed);
        return held ? (existed ? 1 : 0) : 2;
    }
    return 100;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--contract-child") {
        tw::port::ProgramArguments arguments(argc, argv);
        return RunChild(arguments.argc(), arguments.argv());
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
