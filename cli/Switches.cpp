#include "Switches.h"

#include <cstdio>

#include "StringUtil.h"

namespace {
constexpr size_t kWrapColumns = 78;
constexpr const char* kContinuationIndent = "\n       ";  // with the space at the break: 8
}  // namespace

const std::vector<SwitchRow>& SwitchTable() {
    static const std::vector<SwitchRow> table = {
        {"APP", "/APP", "/a", "/application", "Install all more recent applications."},
        {"DRV", "/DRV", "/d", "/driver", "Install all drivers."},
        {"WIN", "/WIN", "/wu", "/windowsupdate", "Install all Windows updates."},
        {"LIST", "/LIST", "/l", "", "List all more recent packages."},
        {"ARB", "/ARB", "/r", "/reboot", "Allow reboot after installation."},
        {"PACK", "/PACK", "/p", "/package", "Packages to install."},
        {"HELP", "/?", "/H", "/HELP", "Show help screen. Alias: /H"},
        {"WEB", "/WEB", "", "", "Get update files from the internet."},
        {"AU", "/AU", "", "", "Allow update in case Tarnwell version is out of date."},
        {"IBAT", "/IBAT", "", "", "Ignore low battery capacity."},
        {"ERRORCODE", "/E", "/e", "/errorcode", "Display possible values of ERRORLEVEL."},
        {"X", "/X", "", "", "Indicate required reboot by returning 300 instead of 0."},
        {"SPPWD", "/SPPWD", "", "", "Save encrypted proxy password in config.ini."},
        {"OEM", "/OEM", "", "", "Suppress error 5"},
        {"CHECKSUBPACKAGES", "/CHKSP", "/CHKSP", "/CHECKSUBPACKAGES",
         "Allways install dependent packages."},
    };
    return table;
}

const SwitchRow& SwitchByKey(std::string_view key) {
    for (const SwitchRow& row : SwitchTable()) {
        if (key == row.key)
            return row;
    }
    return SwitchTable().front();
}

bool MatchesSwitch(std::string_view argument, std::string_view key) {
    if (key == "PACK")
        return tw::StartsWithNoCase(argument, "/p:") || tw::StartsWithNoCase(argument, "/pack:");
    const SwitchRow& row = SwitchByKey(key);
    for (const char* name : {row.name, row.shortAlias, row.longAlias}) {
        if (*name && tw::EqualsNoCase(argument, name))
            return true;
    }
    return false;
}

const std::map<int, std::string>& ExitCodeTable() {
    static const std::map<int, std::string> table = {
        {0, "Success."},
        {1, "Syntax error in command line."},
        {3, "Configuration file \"config.ini\" not found."},
        {4, "Unsupported operating system."},
        {5, "System not supported."},
        {6, "Tarnwell.exe or TWCMD.exe already running."},
        {10, "Error while installing Windows Update."},
        {20, "Error while installing driver."},
        {22, "Tarnwell requires administrator rights."},
        {30, "Error while installing application."},
        {40, "Install error, see output for details."},
        {50, "Wrong package ID(s) or BIOS package. Use '/LIST' to get the package ID(s)."},
        {100, "No internet connection available."},
        {110, "No connection to web service."},
        {120, "Web service currently not enabled. Please retry later."},
        {130, "System not supported by Veyra driver repository."},
        {131, "Operating system for this system is not supported by Veyra driver repository."},
        {140, "Download of main catalog file not possible. Please retry later."},
        {141, "Opening main catalog failed."},
        {142, "System not found in main catalog."},
        {150,
         "The Tarnwell version is out of date. Set SELFUPDATE=\"1\" in config.ini or add /AU "
         "parameter to "
         "allow update of TWCMD.exe."},
        {155, "The Tarnwell version was out of date. Update of TWCMD.exe was successful."},
        {157, "The Tarnwell version is out of date. Update of TWCMD.exe failed."},
        {160, "Web update disabled. Please enable in CONFIG.ini (WEBUPDATE=\"1\")."},
        {161, "Web update only works with systems from Veyra."},
        {170, "Download denied due to legal requirements."},
        {200, "Canceled action by CTRL event."},
        {300, "Success. Reboot required."},
        {1025,
         "The remaining battery capacity is too low. Please charge the battery or add /IBAT "
         "parameter to "
         "ignore the battery capacity."},
    };
    return table;
}

int ExitStatusFor(int code, int statusBits) {
    if (statusBits >= 31 || (code >= 0 && code < (1 << statusBits)))
        return code;
    static constexpr int kBatteryTooLow = 1025;
    static constexpr int kBatteryTooLowStatus = 25;
    if (code == kBatteryTooLow)
        return kBatteryTooLowStatus;
    return code & ((1 << statusBits) - 1);
}

std::string ExitCodeMessage(int code) {
    auto it = ExitCodeTable().find(code);
    return it == ExitCodeTable().end() ? std::string() : it->second;
}

std::string HelpText(const std::string& fileVersion) {
    std::string out = "TWCMD Version " + fileVersion + "\n";
    out += "Copyright (c) Veyra. All rights reserved.\n";
    out += "\n";
    out += "Tarnwell - Performs Update of Drivers, Hotfixes and Applications.\n";
    out += "\n";
    out += "TWCMD [/WEB] <package type> [/ARB | /X] [/AU] [/IBAT]\n";
    out += "TWCMD [/WEB] /PACK:<packageIDs> [/ARB | /X] [/AU] [/IBAT]\n";
    out += "TWCMD [/WEB] /LIST [/AU] [/IBAT]\n";
    out += "TWCMD /SPPWD <password>\n";
    out += "TWCMD /? | /E\n";
    out += "\n";
    const auto& table = SwitchTable();
    for (size_t i = 0; i + kHiddenSwitchRows < table.size(); ++i) {
        out +=
            tw::Format("  %-15s: %s\n", tw::ToUpper(table[i].name).c_str(), table[i].description);
    }
    out += "\n";
    out += "  <package type> : at least one of /APP, /WIN or /DRV.\n";
    out += "  <packageIDs>   : Comma separated list of package IDs. (see example)\n";
    out += "  <password>     : Password for proxy authentication.\n";
    out += "\n";
    out += "Use the parameters in the same order as listed.\n";
    out += "TWCMD needs Windows XP or higher. TWCMD needs administrator rights.\n";
    out += "TWCMD should not be started from a remote location (e.g. share), because the\n";
    out += "driver installation could remove the network connection. (e.g. LAN drivers or\n";
    out += "chipset drivers) Packages locations are taken from the config.ini or from the\n";
    out += "internet. (see /WEB)\n";
    out += "\n";
    out += "Examples:\n";
    out += "  TWCMD /LIST                  List all available packages.\n";
    out += "                               Use them in /PACK command.\n";
    out += "  TWCMD /APP                   Install all applications.\n";
    out += "  TWCMD /WEB /DRV              Install all drivers from the internet.\n";
    out += "  TWCMD /PACK:1001010,1002020  Install packages 1001010 and 1002020.\n";
    out += "  TWCMD /DRV /WIN /ARB         Install all drivers and all Windows updates\n";
    out += "                               and perform a reboot if necessary.\n";
    out += "\n";
    return out;
}

std::string WrapExitCodeLine(const std::string& text) {
    std::string line = text;
    size_t pos = 0;
    while (pos + (kWrapColumns - 1) < line.size()) {
        std::string window = line.substr(pos, kWrapColumns);
        size_t offset = window.find_last_of(' ');
        size_t breakAt =
            offset != std::string::npos && offset > 0 ? pos + offset : pos + kWrapColumns - 1;
        line.insert(breakAt, kContinuationIndent);
        pos = breakAt + 8;
    }
    return line;
}

std::string ExitCodeTableText() {
    std::string out = "TWCMD Errorlevels\n";
    for (const auto& [code, message] : ExitCodeTable()) {
        out += WrapExitCodeLine(tw::Format("%5i   %s", code, message.c_str())) + "\n";
    }
    out += "\n";
    return out;
}
