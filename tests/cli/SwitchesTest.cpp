/*
 * Checks the errorlevel table printout, the exit-code table, the help text, switch matching and
 * the narrowing of codes to exit statuses. The printout tests read ExitCodeTableText line by line.
 * They check the heading, the 78-column limit, and the continuation lines that wrapping indents by
 * eight blanks. The help test rebuilds each SwitchTable row as HelpText should print it. It
 * expects every visible row in table order and no trace of the last kHiddenSwitchRows rows. Two
 * further tests drive MatchesSwitch and ExitStatusFor from small case tables.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "ExitCodes.h"
#include "Switches.h"

TEST(Switches, TheExitCodePrintoutWrapsAt78Columns) {
    std::string text = ExitCodeTableText();
    std::istringstream lines(text);
    std::string line;
    // The first line is the heading, so it is read before the loop and kept out of the width
    // check.
    std::getline(lines, line);
    EXPECT_EQ(line, "TWCMD Errorlevels");
    int continuation = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 78u) << line;
        // rfind with position 0 is a prefix test: a line that starts with eight blanks is a
        // continuation made by wrapping.
        if (line.rfind("        ", 0) == 0)
            ++continuation;
    }
    EXPECT_NE(
        text.find(
            "  150   The Tarnwell version is out of date. Set SELFUPDATE=\"1\" in config.ini\n"
            "        or add /AU parameter to allow update of TWCMD.exe.\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(" 1025   The remaining battery capacity is too low. Please charge the battery\n"
                  "        or add /IBAT parameter to ignore the battery capacity.\n"),
        std::string::npos);
    // The whole table has five wrapped lines, and the two messages above account for two of them.
    EXPECT_EQ(continuation, 5);
    // The last three characters must be the final period, its line end and one more line end.
    EXPECT_EQ(text.substr(text.size() - 3), ".\n\n") << "a final line end closes the table";
}

TEST(Switches, WrappingBreaksLongWordsAt77) {
    std::string word(100, 'x');
    // A word with no blank in it is cut hard: 77 characters, a line end and seven blanks, then the
    // remaining 100 - 77 = 23.
    EXPECT_EQ(WrapExitCodeLine(word), std::string(77, 'x') + "\n       " + std::string(23, 'x'));
}

TEST(Switches, EveryCodeHasAMessageAndTheTableIsAscending) {
    int previous = -1;
    for (const auto& [code, message] : ExitCodeTable()) {
        // Strictly greater, so a repeated code fails as well as a descending one; starting at -1
        // lets code 0 pass.
        EXPECT_GT(code, previous);
        EXPECT_FALSE(message.empty()) << code;
        previous = code;
    }
    EXPECT_EQ(ExitCodeTable().size(), 29u);
    // Code 2 is not in the table, so the lookup falls back to the empty text.
    EXPECT_EQ(ExitCodeMessage(2), "") << "a code outside the table has an empty text";
}

TEST(Switches, HelpListsTheVisibleSwitchesInTableOrder) {
    std::string help = HelpText("4.15");
    EXPECT_EQ(help.rfind("TWCMD Version 4.15\n", 0), 0u);
    size_t last = 0;
    const auto& table = SwitchTable();
    for (size_t i = 0; i < table.size(); ++i) {
        std::string row = std::string("  ") + table[i].name;
        // Each row is two blanks and the name padded to 17 columns, then ": " and the description;
        // "/A" becomes "  /A" followed by 13 blanks.
        row.resize(17, ' ');
        row += std::string(": ") + table[i].description + "\n";
        size_t at = help.find(row);
        // Only the last kHiddenSwitchRows rows of the table are hidden; all earlier rows must be
        // printed.
        if (i + kHiddenSwitchRows < table.size()) {
            ASSERT_NE(at, std::string::npos) << row;
            // Each row must come after the one before it, which proves the help keeps the table's
            // order.
            EXPECT_GT(at, last);
            last = at;
        } else {
            // A hidden switch's name must not appear anywhere in the help, not only in the
            // formatted row.
            EXPECT_EQ(help.find(table[i].name), std::string::npos) << "hidden: " << table[i].name;
        }
    }
    EXPECT_EQ(help.substr(help.size() - 3), ".\n\n");
}

TEST(Switches, RowMatching) {
    struct Case {
        const char* argument;
        const char* key;
        bool matches;
    } cases[] = {
        {"/app", "APP", true},
        {"/A", "APP", true},
        {"/Application", "APP", true},
        {"/wu", "WIN", true},
        {"/windowsupdate", "WIN", true},
        {"/l", "LIST", true},
        {"/list", "LIST", true},
        {"/r", "ARB", true},
        {"/REBOOT", "ARB", true},
        {"/P:1", "PACK", true},
        {"/pack:1", "PACK", true},
        {"/PACK", "PACK", false},
        {"/package:1", "PACK", false},
        {"/H", "HELP", true},
        {"/e", "ERRORCODE", true},
        {"/chksp", "CHECKSUBPACKAGES", true},
        {"/checksubpackages", "CHECKSUBPACKAGES", true},
        {"/webx", "WEB", false},
    };
    // Matching ignores case and takes short or long forms. PACK matches only with a ":value" part,
    // so a bare "/PACK" fails. "/package:1" and "/webx" show that longer words do not match a key.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesSwitch(c.argument, c.key), c.matches) << c.argument;
}

TEST(Switches, ExitStatusesWhereTheyAreNarrowerThanTheCodes) {
    struct Case {
        int code, bits, status;
    } cases[] = {{0, 8, 0},     {161, 8, 161},    {255, 8, 255}, {300, 8, 44},
                 {1025, 8, 25}, {1025, 32, 1025}, {300, 32, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(ExitStatusFor(c.code, c.bits), c.status) << c.code;
    // No two codes of the table share a status.
    std::map<int, int> seen;
    // The map holds each 8-bit status and the first code that produced it, so a repeated status
    // fails and names both codes.
    for (const auto& [code, message] : ExitCodeTable()) {
        int status = ExitStatusFor(code, 8);
        EXPECT_EQ(seen.count(status), 0u) << code << " and " << seen[status];
        seen[status] = code;
    }
}
