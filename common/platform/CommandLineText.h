#pragma once
// Command lines in the system's own form: one text, the program first, arguments split the way
// the system's C runtime splits them.
#include <string>
#include <vector>

#include "platform/PortApi.h"

namespace tw::port {

// The program part of a command line: the quoted text when it starts with a quote, else the
// text up to the first blank. `rest` gets what follows, without the blank after the program.
TW_PORT_API void SplitProgram(const std::string& commandLine, std::string* program,
                              std::string* rest);

// Splits arguments: blanks separate, double quotes group, 2n backslashes before a quote give n
// and the quote delimits, 2n+1 give n and a literal quote; other backslashes are literal.
TW_PORT_API std::vector<std::string> SplitArguments(const std::string& text);

// Quotes an argument so that SplitArguments gives it back unchanged.
TW_PORT_API std::string QuoteArgument(const std::string& argument);

}  // namespace tw::port
