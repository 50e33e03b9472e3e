#pragma once
// Helpers of the tests: temporary folders, machine profiles made in code, product folders with
// real copies of the programs, and running a program as a real process.
#include <map>
#include <string>
#include <vector>

namespace twtest {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// How often `what` occurs in `text` (overlapping occurrences count).
size_t Count(const std::string& text, const std::string& what);

// machine.json of a desktop of the maker: board, system and enclosure in its management data.
extern const char* const kVeyraDesktopJson;

// A machine profile folder: machine.json (the given text, "{}" by default) and, when given,
// registry.reg.
std::string MakeProfile(const std::string& folder, const std::string& machineJson = "{}",
                        const std::string& registryReg = "");

// A product folder with copies of the built programs, so that the programs find config.ini and
// the machine folder beside themselves.
std::string MakeProductFolder(const std::string& folder, bool withConfig = true,
                              const std::string& configText = "");

struct ProcessResult {
    int exitCode = -1;  // -signal when killed by a signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::string> env;  // added to (or replacing) the inherited environment
    std::vector<std::string> unsetEnv;
    std::string input;  // standard input; closed after it
    int timeoutSeconds = 60;
};

ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                  const RunOptions& options = {});

// A program running beside the test, with a pipe to its input and from its output.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its line end; empty at the end or after `timeoutSeconds`.
    std::string ReadLine(int timeoutSeconds = 30);
    void CloseInput();
    void Kill(int signal);
    // The exit code (-signal when killed).
    int Wait();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
    bool waited_ = false;
    int exitCode_ = -1;
};

// A trace file's text, narrowed to ASCII ("?" for anything else); the file is UTF-16LE.
std::string ReadTraceFile(const std::string& path);

// A real ZIP archive with the given entries (a link entry carries the Unix link type; a name
// ending in "/" is a folder).
struct ZipEntry {
    std::string name;
    std::string data;
    bool link = false;
    bool executable = false;
};
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);

// Where the built programs are.
std::string BinDir();
// A file below tests/data.
std::string TestDataFile(const std::string& relative);

}  // namespace twtest
