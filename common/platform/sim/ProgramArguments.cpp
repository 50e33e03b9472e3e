// The arguments on this platform: main gets them as the bytes they were given, UTF-8 here.
#include "platform/ProgramArguments.h"

namespace tw::port {

ProgramArguments::ProgramArguments(int argc, char** argv) : m_arguments(argv, argv + argc) {
    for (std::string& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}

}  // namespace tw::port
