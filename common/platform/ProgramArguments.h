#pragma once
// The program's arguments as UTF-8, whatever the system handed to main: Windows hands main its
// arguments in the ANSI code page, so there they are read anew from the wide command line.
#include <string>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

class TW_PORT_API ProgramArguments {
public:
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int argc() const { return static_cast<int>(m_arguments.size()); }
    // A null-terminated array as main gets it, valid while this object lives.
    char** argv() { return m_pointers.data(); }

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

}  // namespace tw::port
