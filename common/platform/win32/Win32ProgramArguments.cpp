// The arguments on Windows: split from the wide command line by the system's own rules.
#include "platform/ProgramArguments.h"

#include "platform/win32/WinText.h"
// After windows.h (through WinText.h): shellapi.h needs its types.
#include <shellapi.h>

namespace tw::port {

ProgramArguments::ProgramArguments(int argc, char** argv) {
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            m_arguments.push_back(win32::Narrow(wide[i]));
        LocalFree(wide);
    } else {
        m_arguments.assign(argv, argv + argc);  // the system's answer is the best there is
    }
    for (std::string& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
}

}  // namespace tw::port
