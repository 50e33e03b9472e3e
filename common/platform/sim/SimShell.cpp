/*
 * Gives Windows-style shell services on a POSIX system, driven by a machine profile. Windows paths
 * are mapped into the profile's drives/ and unc folders with case-insensitive name matching.
 * Environment variables come first from the profile, then from a fixed table, and message box
 * answers come from the profile document. Shortcuts, message boxes and address requests go to the
 * event sink, so a test can see what was asked. Program and module paths come from the dynamic
 * linker and /proc, and the trust bundle is built once into an anonymous in-memory file.
 */
#include "platform/sim/SimShell.h"
#include "platform/sim/FileUtil.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <cctype>
#include <climits>
#include <cstring>

#include "platform/sim/RegStore.h"

namespace tw::port::sim {
namespace {

// The machine's built-in variables, as a Windows PC defines them.
struct BuiltInVariable {
    const char* name;
    const char* value;
};
// Consulted only after the profile's environment, so a profile entry of the same name overrides
// these.
constexpr BuiltInVariable kBuiltIns[] = {
    {"SystemDrive", "C:"},
    {"SystemRoot", "C:\\Windows"},
    {"windir", "C:\\Windows"},
    {"ProgramData", "C:\\ProgramData"},
    {"ALLUSERSPROFILE", "C:\\ProgramData"},
    {"ProgramFiles", "C:\\Program Files"},
    {"ProgramFiles(x86)", "C:\\Program Files (x86)"},
    {"CommonProgramFiles", "C:\\Program Files\\Common Files"},
    {"TEMP", "C:\\Windows\\Temp"},
    {"TMP", "C:\\Windows\\Temp"},
    {"PUBLIC", "C:\\Users\\Public"},
};

// Names match without regard to case, as on Windows; the first matching profile entry with a
// string value wins, and a non-string entry is passed over.
bool Lookup(const MachineProfile& profile, const std::string& name, std::string* value) {
    if (const nlohmann::json* env = profile.Environment()) {
        for (auto it = env->begin(); it != env->end(); ++it) {
            if (EqualsNoCase(it.key(), name) && it.value().is_string()) {
                *value = it.value().get<std::string>();
                return true;
            }
        }
    }
    for (const BuiltInVariable& v : kBuiltIns) {
        if (EqualsNoCase(v.name, name)) {
            *value = v.value;
            return true;
        }
    }
    return false;
}

bool IsDriveLetterPath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

}  // namespace

std::string ResolveCaseInsensitive(const std::string& base, const std::string& relative) {
    std::string result = base;
    size_t pos = 0;
    // Uses <= so that the part after the final slash is also taken; empty parts and "." are
    // dropped, so doubled or trailing slashes do no harm.
    while (pos <= relative.size()) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos)
            end = relative.size();
        std::string part = relative.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        std::string candidate = result + "/" + part;
        struct stat st {};
        // An existing spelling is kept as is. Otherwise the first directory entry that is equal
        // but for case is used, and when none matches the part stays as written, so the result can
        // name a file not yet created. ".." is appended without a lookup.
        if (part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
            if (DIR* dir = ::opendir(result.c_str())) {
                while (dirent* entry = ::readdir(dir)) {
                    if (EqualsNoCase(entry->d_name, part)) {
                        candidate = result + "/" + entry->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
        }
        result = candidate;
    }
    return result;
}

std::string SimShell::ToNativePath(const std::string& path) {
    // Only a leading forward slash marks a native path; a leading backslash is turned into a slash
    // below and taken as rooted on drive C.
    if (!path.empty() && path[0] == '/')
        return path;  // already native
    std::string p = path;
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    if (p.rfind("//", 0) == 0) {  // a share: \\server\share\...
        return ResolveCaseInsensitive(profile_.PathOf("unc"), p.substr(2));
    }
    if (IsDriveLetterPath(p)) {
        // The letter is upper-cased to pick the folder, so c:\Windows and C:\windows both resolve
        // under drives/C; the rest, "/Windows", loses its leading slash as an empty part.
        std::string drive(1, static_cast<char>(std::toupper(static_cast<unsigned char>(p[0]))));
        return ResolveCaseInsensitive(profile_.PathOf("drives/" + drive), p.substr(2));
    }
    if (!p.empty() && p[0] == '/') {  // rooted on the current drive; ours is always C:
        return ResolveCaseInsensitive(profile_.PathOf("drives/C"), p.substr(1));
    }
    return p;
}

bool SimShell::ExpandEnvironmentStrings(const std::string& text, std::string* result) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('%', pos);
        if (open == std::string::npos)
            break;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        std::string value;
        // An empty name, as in "%%", is never looked up.
        if (close > open + 1 && Lookup(profile_, text.substr(open + 1, close - open - 1), &value)) {
            out += text.substr(pos, open - pos) + value;
            pos = close + 1;
        } else {
            // An unknown name stays as written; its closing % may open the next name.
            out += text.substr(pos, close - pos);
            // Example: in "%X%Y%" with X unknown, "%X" is copied and pos stays on the second %,
            // which then opens Y.
            pos = close;
        }
    }
    // Text after the last unmatched % is copied unchanged; this method never fails.
    out += text.substr(pos);
    *result = out;
    return true;
}

// A shortcut here is a small text file naming its target, so that tests and administrators
// can see where it leads.
bool SimShell::CreateShortcut(const std::string& linkPath, const std::string& target,
                              const std::string& description) {
    std::string error;
    if (!WriteFileAtomically(linkPath, "Target=" + target + "\nDescription=" + description + "\n",
                             &error)) {
        return false;
    }
    events_("Shortcut", linkPath + "\t" + target);
    return true;
}

int SimShell::MessageBox(const std::string& text, const std::string& caption,
                         MessageBoxButtons buttons) {
    // The default is the affirmative button of the set. A profile entry keyed by the caption,
    // matched without case, overrides it; a word other than yes, no, cancel or ok leaves the
    // answer as it was.
    int answer = buttons == MessageBoxButtons::YesNo || buttons == MessageBoxButtons::YesNoCancel
                     ? kAnswerYes
                     : kAnswerOk;
    auto answers = profile_.document().find("messageBoxAnswers");
    if (answers != profile_.document().end() && answers->is_object()) {
        // Every key is visited, so when several spellings of the caption are present, the last one
        // read decides.
        for (auto it = answers->begin(); it != answers->end(); ++it) {
            if (!EqualsNoCase(it.key(), caption) || !it.value().is_string())
                continue;
            std::string word = it.value().get<std::string>();
            if (EqualsNoCase(word, "yes"))
                answer = kAnswerYes;
            if (EqualsNoCase(word, "no"))
                answer = kAnswerNo;
            if (EqualsNoCase(word, "cancel"))
                answer = kAnswerCancel;
            if (EqualsNoCase(word, "ok"))
                answer = kAnswerOk;
        }
    }
    if (events_)
        events_("MessageBox", caption + "\t" + text + "\t" + std::to_string(answer));
    return answer;
}

std::string SimShell::CommonAppDataFolder() {
    return ToNativePath("C:\\ProgramData");
}
std::string SimShell::WindowsFolder() {
    return ToNativePath("C:\\Windows");
}
std::string SimShell::WindowsDrive() {
    return "C:\\";
}

namespace {
std::string RunningProgramPath() {
    char buffer[PATH_MAX];
    // One byte is held back; readlink writes no terminator, and the result is built from the
    // returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}
}  // namespace

std::string SimShell::ExecutablePath() {
    return programPath_.empty() ? RunningProgramPath() : programPath_;
}

// The machine has no browser: the request is what the machine was asked to do.
bool SimShell::OpenAddress(const std::string& address) {
    if (events_)
        events_("OpenAddress", address);
    return true;
}

std::string SimShell::ModulePath(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    // The main program is named as it was started, perhaps relative to a folder since left.
    if (info.dli_fname[0] != '/')
        return ExecutablePath();
    char resolved[PATH_MAX];
    // An absolute name is resolved through symbolic links; if that fails, the name is returned as
    // the linker gave it.
    if (::realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

void* SimShell::FindHostExport(const char* name) {
    // Only the program itself: a library of the process exporting the same name must not count.
    void* program = ::dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
    if (!program)
        return nullptr;
    // dlsym on the program handle also searches globally loaded libraries, so the file that owns
    // the symbol, found by dladdr and realpath, must equal the running program's path.
    void* symbol = ::dlsym(program, name);
    Dl_info info{};
    char resolved[PATH_MAX];
    bool fromProgram = symbol && ::dladdr(symbol, &info) != 0 && info.dli_fname &&
                       ::realpath(info.dli_fname, resolved) && RunningProgramPath() == resolved;
    ::dlclose(program);
    return fromProgram ? symbol : nullptr;
}

std::string SimShell::CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string SimShell::TrustedRootsFile() {
    if (profile_.directory().empty())
        return {};
    std::string file = profile_.PathOf("trusted-roots.pem");
    return ::access(file.c_str(), R_OK) == 0 ? file : std::string();
}

std::string SimShell::TrustBundleFile() {
    // One lock shared by all instances, so two threads never both build the bundle.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (bundleFd_ < 0) {
        std::string bundle;
        // The first of these system bundles that can be read is used; the profile's extra roots
        // are appended after a newline.
        for (const char* system :
             {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
            if (ReadWholeFile(system, &bundle))
                break;
        }
        std::string extra;
        if (std::string file = TrustedRootsFile(); !file.empty() && ReadWholeFile(file, &extra))
            bundle += "\n" + extra;
        // An anonymous file: nothing is left behind, and no other program can change it.
        bundleFd_ = ::memfd_create("tarnwell-trust", MFD_CLOEXEC);
        // On failure bundleFd_ stays negative, so the next call tries again.
        if (bundleFd_ < 0)
            return {};
        for (size_t done = 0; done < bundle.size();) {
            ssize_t n = ::write(bundleFd_, bundle.data() + done, bundle.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
    }
    // A path by which code in this process can open the in-memory file by name.
    return "/proc/self/fd/" + std::to_string(bundleFd_);
}

bool SimShell::SetCurrentDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

}  // namespace tw::port::sim
