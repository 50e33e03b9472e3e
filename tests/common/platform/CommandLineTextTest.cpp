/*
 * Checks the command-line helpers in tw::port. SplitProgram separates the program from the rest of
 * the line. SplitArguments splits text into arguments by the runtime's blank, quote and backslash
 * rules. QuoteArgument must produce text that SplitArguments turns back into the same argument.
 */
#include <gtest/gtest.h>

#include "platform/CommandLineText.h"

using tw::port::QuoteArgument;
using tw::port::SplitArguments;
using tw::port::SplitProgram;

TEST(CommandLineText, TheProgramIsQuotedOrTheFirstWord) {
    struct Case {
        const char* line;
        const char* program;
        const char* rest;
    } cases[] = {
        {"wusa.exe \"C:\\a b\\kb1.msu\" /quiet", "wusa.exe", "\"C:\\a b\\kb1.msu\" /quiet"},
        {"\"C:\\Program Files\\x.exe\" /s", "C:\\Program Files\\x.exe", "/s"},
        {"  setup.exe ", "setup.exe", ""},
        {"\"unclosed path", "unclosed path", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string program, rest;
        SplitProgram(c.line, &program, &rest);
        EXPECT_EQ(program, c.program) << c.line;
        EXPECT_EQ(rest, c.rest) << c.line;
    }
}

TEST(CommandLineText, ArgumentsSplitAsTheRuntimeSplitsThem) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\\\\server\\share", {"\\\\server\\share"}},  // backslashes without a quote stay
        {"a\\\\\"b c\"", {"a\\b c"}},                  // 2n backslashes: n, quote delimits
        {"a\\\"b", {"a\"b"}},                          // 2n+1: n and a literal quote
        {"\"\" x", {"", "x"}},                         // an empty quoted argument is kept
        {"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitArguments(c.text), c.args) << c.text;
}

TEST(CommandLineText, QuotingRoundTrips) {
    // The cases include an empty argument, a trailing backslash and backslashes before a quote.
    // Appending " next" shows the quoted argument ends exactly where it should, giving two pieces.
    for (std::string arg :
         {"plain", "with blank", "", "tail\\", "q\"uote", "C:\\a b\\", "\\\\srv\\x y\\\"z"}) {
        std::vector<std::string> back = SplitArguments(QuoteArgument(arg) + " next");
        ASSERT_EQ(back.size(), 2u) << arg;
        EXPECT_EQ(back[0], arg);
    }
}
