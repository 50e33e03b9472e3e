/*
 * Holds twcmd's switch table and answers questions from it. The table is built once on first use,
 * and each row gives a switch's key, its printed name, up to two aliases and a help line.
 * MatchesSwitch finds a row through SwitchByKey and compares an argument against it
 * case-insensitively. HelpText prints the usage lines and then one line for each row that is
 * shown.
 */
#include "Switches.h"

#include <cstdio>

#include "StringUtil.h"

const std::vector<SwitchRow>& SwitchTable() {
    // The rows are a function-local static, so they are built on the first call and the returned
    // reference stays valid for the rest of the program. Row order matters, because HelpText
    // leaves out the last kHiddenSwitchRows rows, here OEM and CHECKSUBPACKAGES.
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
        {"REPORT", "/REPORT:<file>", "", "", "Write a JSON report of the run to <file>."},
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
    // An unknown key falls through to the first row, so the caller gets the APP row and not an
    // error.
    return SwitchTable().front();
}

bool MatchesSwitch(std::string_view argument, std::string_view key) {
    // PACK and REPORT carry a value after a colon, so only the prefix is compared,
    // case-insensitively: "/P:1001010" and "/pack:1,2" match PACK, while a bare "/PACK" does not.
    if (key == "PACK")
        return tw::StartsWithNoCase(argument, "/p:") || tw::StartsWithNoCase(argument, "/pack:");
    if (key == "REPORT")
        return tw::StartsWithNoCase(argument, "/report:");
    const SwitchRow& row = SwitchByKey(key);
    // Every other row matches on an exact, case-insensitive name or alias; empty aliases are
    // skipped, so an empty argument never matches a row that lacks an alias.
    for (const char* name : {row.name, row.shortAlias, row.longAlias}) {
        if (*name && tw::EqualsNoCase(argument, name))
            return true;
    }
    return false;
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
        out += tw::Format("  %-15s: %s\n", table[i].name, table[i].description);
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
