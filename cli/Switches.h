#pragma once
// The switch table of twcmd, its help text and its exit-code table.
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct SwitchRow {
    const char* key;
    const char* name;
    const char* shortAlias;  // empty when none
    const char* longAlias;   // empty when none
    const char* description;
};

// In help order; the last kHiddenSwitchRows rows are never shown.
const std::vector<SwitchRow>& SwitchTable();
constexpr size_t kHiddenSwitchRows = 2;
const SwitchRow& SwitchByKey(std::string_view key);
// Whether an argument names the row (the PACK row: "/p:" or "/pack:" before the IDs).
bool MatchesSwitch(std::string_view argument, std::string_view key);

// Exit code to message, ascending.
const std::map<int, std::string>& ExitCodeTable();
std::string ExitCodeMessage(int code);

// The process exit status of a code where exit statuses are narrower than the codes: codes that
// do not fit keep their low bits (300 is 44), except 1025, whose low bits (1) would read as a
// syntax error: it is 25.
int ExitStatusFor(int code, int statusBits);

// The texts /? and /E print.
std::string HelpText(const std::string& fileVersion);
std::string ExitCodeTableText();
// One "%5i   %s" line wrapped at 78 columns with continuation lines indented by 8.
std::string WrapExitCodeLine(const std::string& line);
