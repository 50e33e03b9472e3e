#pragma once
// The switch table of twcmd and its help text.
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

// The text /? prints.
std::string HelpText(const std::string& fileVersion);
