/*
 * Splits and builds command-line text in the system's C-runtime form. SplitProgram separates the
 * program from its arguments by a simpler rule with no backslash escapes. SplitArguments then
 * tokenises the remainder, and QuoteArgument produces text that SplitArguments turns back into the
 * same argument.
 */
#include "platform/CommandLineText.h"

namespace tw::port {
namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
}  // namespace

void SplitProgram(const std::string& commandLine, std::string* program, std::string* rest) {
    size_t pos = 0;
    while (pos < commandLine.size() && IsBlank(commandLine[pos]))
        ++pos;
    size_t end;
    // Inside a quoted program name nothing is escaped. The run ends at the next quote, or at the
    // end of the text when none follows: "C:\P F\a.exe" -x gives C:\P F\a.exe and rest -x.
    if (pos < commandLine.size() && commandLine[pos] == '"') {
        end = commandLine.find('"', pos + 1);
        if (end == std::string::npos)
            end = commandLine.size();
        *program = commandLine.substr(pos + 1, end - pos - 1);
        if (end < commandLine.size())
            ++end;
    } else {
        end = pos;
        while (end < commandLine.size() && !IsBlank(commandLine[end]))
            ++end;
        *program = commandLine.substr(pos, end - pos);
    }
    // Only one blank is dropped; any further blanks stay at the front of `rest`.
    if (end < commandLine.size() && IsBlank(commandLine[end]))
        ++end;
    *rest = commandLine.substr(end);
}

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            if (text[i] == '\\') {
                size_t backslashes = 0;
                // Counts the whole run of backslashes before deciding, since their meaning depends
                // on whether a quote follows: a\\\"b, three backslashes then a quote, gives a\"b.
                while (i < n && text[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (text[i] == '"') {
                // A doubled quote inside a quoted run stands for one quote.
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
            } else {
                argument += text[i++];
            }
        }
        // Pushed even when empty, so "" yields one empty argument, while trailing blanks yield
        // none.
        out.push_back(std::move(argument));
    }
    return out;
}

std::string QuoteArgument(const std::string& argument) {
    // An empty argument is always quoted, so it survives as "".
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace tw::port
