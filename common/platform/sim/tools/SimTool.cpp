// The outside programs every simulated machine has: one tool, called by the name of the program
// it stands for ("reg.exe", "wusa.exe", "pnputil.exe"). Programs started on the machine find it on
// their PATH.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/tools/SimTool.h"

namespace {
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string name = BaseName(argc > 0 ? argv[0] : "");
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // "twsimtool reg add ..." works too, for a person trying a built-in by hand.
    if ((name == "twsimtool" || name.empty()) && !args.empty()) {
        name = args.front();
        args.erase(args.begin());
    }
    if (name == "reg.exe" || name == "reg")
        return tw::simtool::RegMain(args);
    if (name == "wusa.exe" || name == "wusa")
        return tw::simtool::WusaMain(args);
    if (name == "pnputil.exe" || name == "pnputil")
        return tw::simtool::PnpUtilMain(args);
    std::fprintf(stderr, "twsimtool: no built-in program \"%s\" (reg.exe, wusa.exe, pnputil.exe)\n",
                 name.c_str());
    return 1;
}
