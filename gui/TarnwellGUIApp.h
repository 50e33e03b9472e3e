#pragma once
// The start of the window program: log, elevation, language, the product-installation modes,
// one instance at a time (shared with twcmd), rights and system checks, then the main window.
#include <string>

class CTarnwellGUIApp {
public:
    // What the command line asks for.
    struct Switches {
        bool install = false;             // "/install=" at the very start, any case
        bool cleanupInstall = false;      // "/cleanupinstall=" at the very start, any case
        bool settings = false;            // "/settings" anywhere, any case
        bool setScheduleDefault = false;  // "/setscheduledefault" anywhere, any case
        bool startScanWeb = false;        // "/startscanweb" at the very start, any case
    };
    static Switches ParseSwitches(const std::string& sArguments);

    // Always false: the program ends when it returns. `sArguments` is the command line after
    // the program path.
    bool InitInstance(const std::string& sArguments);

    // Starts the engine for the window and points the XML log at the window's log file.
    static void InitEngine();
    // The argument text of a command line's arguments, as the system would pass it on.
    static std::string ArgumentString(int argc, char** argv);
    // Case-insensitive test of the switch at the very start of the arguments.
    static bool StartsWithNoCase(const std::string& text, const std::string& prefix);
};
