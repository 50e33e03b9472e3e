/*
 * Turns one request line from the pipe into one reply string, keeping no state between requests.
 * Tokenize splits the line into cleaned tokens, and HandleRequest picks the command from the first
 * token, ignoring case. "/ii" installs an INF only after InfInsideExtractionFolder places it below
 * the extraction folder, and replies "1", "2" when a reboot is needed, or "0". "/gdcn" looks up a
 * device-class description for a GUID that IsRegistryGuid accepts, and "/exit" sets the exit flag.
 * Any other command, or a request with no tokens, gets an empty reply.
 */
#include "HelperService.h"

#include <regex>

#include "IniFile.h"
#include "StringUtil.h"
#include "Trace.h"
#include "engine/PathFunctions.h"
#include "install/InfInstaller.h"
#include "platform/Platform.h"

namespace tw::helper {
namespace {

// The length of a braced GUID: 32 hex digits, 4 hyphens and 2 braces. A longer /gdcn argument is
// cut to this length before the form check.
constexpr size_t kGuidChars = 38;

std::string Clean(std::string token) {
    // Quotes come off the end, then off the front, and only then the blanks. For example, the
    // unclosed run `"x.inf` that \S+ matched becomes x.inf.
    while (!token.empty() && token.back() == '"')
        token.pop_back();
    size_t start = token.find_first_not_of('"');
    // A token made only of quotes has no first non-quote (npos), so it is erased to empty and
    // Tokenize drops it.
    token.erase(0, start == std::string::npos ? token.size() : start);
    size_t last = token.find_last_not_of(" \t\r\n");
    token.erase(last == std::string::npos ? 0 : last + 1);
    size_t first = token.find_first_not_of(" \t\r\n");
    token.erase(0, first == std::string::npos ? token.size() : first);
    return token;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": what the system accepts as a class GUID.
bool IsRegistryGuid(const std::string& text) {
    // Built once, on the first call; regex_match needs the whole text to fit, so any extra
    // character fails.
    static const std::regex form(
        "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}");
    return std::regex_match(text, form);
}

// The helper installs only what the core library unpacked: an INF below the extraction folder
// that config.ini beside the helper names, as the core library reads it. Read per request, so a
// changed setting counts from the next run on.
bool InfInsideExtractionFolder(const std::string& inf) {
    TRACE_FUNCTION("InfInsideExtractionFolder");
    // config.ini is read again for each install request, so an edited EXTRACT_PATH applies from
    // the next "/ii" on.
    tw::port::Shell& shell = tw::port::Platform::Get().shell();
    const std::string program = shell.ExecutablePath();
    // The executable's folder: everything before the last '/'.
    const std::string application = program.substr(0, program.find_last_of('/'));
    const std::string commonData = shell.CommonAppDataFolder() + "/Veyra/Tarnwell";
    tw::IniFile ini;
    std::string configured = commonData;
    // When config.ini is missing or has no PATHS/EXTRACT_PATH, the common-data folder is the
    // configured value.
    if (ini.Load(application + "/config.ini"))
        configured = ini.GetString("PATHS", "EXTRACT_PATH", commonData);
    const std::string folder = ResolveExtractionFolder(application, configured, commonData);
    if (tw::IsInsideFolder(folder, inf))
        return true;
    TRACE_INTERNAL(tw::trace::kError, "INF file outside the extraction folder refused.",
                   "%s (folder %s)", inf.c_str(), folder.c_str());
    return false;
}

}  // namespace

std::vector<std::string> Tokenize(const std::string& request) {
    // At each position a quoted run is tried first, so "a b" stays one token without its quotes;
    // otherwise a run of non-blanks is taken.
    static const std::regex pattern("\"([^\"]*)\"|(\\S+)");
    std::vector<std::string> tokens;
    for (auto it = std::sregex_iterator(request.begin(), request.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        std::string token = Clean((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        if (token.empty())
            continue;
        TRACE_RECORD("HandleRequest", "Internal", tw::trace::kVerbose, "Parameter", "%s",
                     token.c_str());
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// *exit is cleared first, so only the "/exit" command leaves it set.
std::string HandleRequest(const std::string& request, bool* exit) {
    *exit = false;
    std::vector<std::string> tokens = Tokenize(request);
    if (tokens.empty())
        return {};
    const std::string& command = tokens[0];
    if (tw::EqualsNoCase(command, "/ii")) {
        // "/ii" needs the INF path and one more argument; with fewer tokens it replies "0" and
        // installs nothing.
        if (tokens.size() < 3)
            return "0";
        bool reboot = false;
        // The folder check comes first, so Install is never called for an INF outside the
        // extraction folder.
        if (!InfInsideExtractionFolder(tokens[1]) ||
            !CInfInstaller::Install(tokens[2], tokens[1], &reboot))
            return "0";
        return reboot ? "2" : "1";
    }
    if (tw::EqualsNoCase(command, "/gdcn")) {
        // Unlike "/ii", a "/gdcn" with no argument gets an empty reply, not "0".
        if (tokens.size() < 2)
            return {};
        std::string guid = tokens[1].substr(0, kGuidChars);
        std::string description;
        if (!IsRegistryGuid(guid) ||
            !tw::port::Platform::Get().deviceTree().ClassDescription(guid, &description)) {
            return "0";
        }
        // The description is cut to 1023 characters, so the reply is at most 1025 characters
        // including "1 ".
        return "1 " + description.substr(0, 1023);
    }
    if (tw::EqualsNoCase(command, "/exit")) {
        *exit = true;
        return "1";
    }
    return {};
}

}  // namespace tw::helper
