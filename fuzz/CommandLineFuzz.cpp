// twcmd's command line: one argument per line of the input.
#include <vector>

#include "CommandLine.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"twcmd"};
    std::string text = twfuzz::Text(data, size);
    // Because the loop runs while start ≤ size, a trailing newline adds an empty argument. For
    // example, "a\nb\n" gives twcmd, a, b and "". No more than 64 arguments are made.
    for (size_t start = 0; start <= text.size() && args.size() < 64;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // argv points into the strings of args, so args must not change afterwards; the final nullptr
    // stands as argv[argc].
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    CCommandLine commandLine;
    commandLine.ParseCommandLine(static_cast<int>(args.size()), argv.data());
    return 0;
}
