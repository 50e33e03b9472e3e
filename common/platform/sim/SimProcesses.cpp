/*
 * Starts, waits for, ends and finds real child processes that stand in for Windows programs on one
 * machine profile. A command line is resolved to a native program path, either a quoted program or
 * the shortest run of unquoted words that names one, searched in the current folder, the profile's
 * bin/ and the built-in folder. Spawn then builds argv, puts a "#!" interpreter in front, and
 * builds an environment whose PATH, machine marker and per-child exit-code file it sets itself.
 * Each SimProcess reaps its own child and prefers the full code written to that file over the
 * 8-bit exit status. ForeignProcess wraps a process found by scanning /proc.
 */
#include "platform/sim/SimProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/CommandLineText.h"
#include "platform/WinTypes.h"
#include "platform/sim/RegStore.h"

extern char** environ;

namespace tw::port::sim {

const char* const SimProcesses::kBuiltinNames[] = {"reg.exe", "wusa.exe", "pnputil.exe"};

namespace {

namespace fs = std::filesystem;

constexpr long kErrorBadExeFormat = 193;
constexpr long kErrorGenFailure = 31;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Maps an errno value to the Windows error code reported to callers; any value not listed becomes
// kErrorGenFailure.
long FromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            return win::kErrorFileNotFound;
        case EACCES:
        case EPERM:
            return win::kErrorAccessDenied;
        case ENOEXEC:
            return kErrorBadExeFormat;
        case ENOMEM:
            return win::kErrorNotEnoughMemory;
        default:
            return kErrorGenFailure;
    }
}

// A name in `folder` whose spelling differs only in case (Windows names ignore case).
std::string FindInFolder(const std::string& folder, const std::string& name) {
    // The exact spelling is tried first so the folder is listed only when it misses; a folder that
    // cannot be listed yields no entries and an empty result.
    if (IsRegularFile(folder + "/" + name))
        return folder + "/" + name;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (EqualsNoCase(entry.path().filename().string(), name) && IsRegularFile(entry.path()))
            return entry.path().string();
    }
    return {};
}

// Waits on a process descriptor until its process has ended: 0, kWaitTimeout or an error.
long WaitForEnd(int pidfd, uint32_t timeoutMs) {
    // A process descriptor becomes readable once its process has ended, so POLLIN with one
    // descriptor means "ended". kInfinite maps to poll's -1, which blocks with no limit.
    pollfd fd{pidfd, POLLIN, 0};
    int timeout = timeoutMs == Process::kInfinite ? -1 : static_cast<int>(timeoutMs);
    int ready;
    while ((ready = ::poll(&fd, 1, timeout)) < 0 && errno == EINTR) {
    }
    if (ready < 0)
        return FromErrno(errno);
    return ready == 0 ? Process::kWaitTimeout : 0;
}

// A child started by Spawn. It keeps the pid, a process descriptor when the kernel gives one, and
// the path of the file the child may write its exit code to.
class SimProcess : public Process {
public:
    SimProcess(pid_t pid, std::string exitFile) : pid_(pid), exitFile_(std::move(exitFile)) {
        // pidfd_open can fail, leaving -1; Wait then falls back to polling waitpid.
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    }
    ~SimProcess() override {
        // A non-blocking reap collects a child that has already exited so it does not linger as a
        // zombie, and removes its exit-code file; a child still running is left alone.
        if (!ended_)
            Reap(WNOHANG);
        if (pidfd_ >= 0)
            ::close(pidfd_);
    }
    uint32_t Id() const override { return static_cast<uint32_t>(pid_); }

    long Wait(uint32_t timeoutMs, uint32_t* exitCode) override {
        if (!ended_) {
            if (pidfd_ >= 0) {
                if (long rc = WaitForEnd(pidfd_, timeoutMs); rc != 0)
                    return rc;
                // The descriptor already showed the end, so this blocking waitpid returns at once
                // and only collects the status.
                if (long rc = Reap(0); rc != 0)
                    return rc;
            } else {
                // Without process descriptors: look in short steps.
                auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
                while (true) {
                    if (long rc = Reap(WNOHANG); rc != 0)
                        return rc;
                    if (ended_)
                        break;
                    if (timeoutMs != kInfinite && std::chrono::steady_clock::now() >= deadline)
                        return kWaitTimeout;
                    // Each round reaps without blocking, so a finished child is seen within about
                    // 10 ms; with kInfinite the deadline is never checked.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
        }
        if (exitCode)
            *exitCode = exitCode_;
        return 0;
    }

    long Terminate(uint32_t exitCode) override {
        // Once ended_ is set the pid may already be reused, so no signal is sent.
        if (ended_)
            return win::kErrorAccessDenied;
        if (::kill(pid_, SIGKILL) != 0)
            return FromErrno(errno);
        // SIGKILL cannot be caught, so this blocking reap returns; exitCode_ is overwritten
        // afterwards so Wait reports the code the caller asked for, not the 137 (128 plus
        // SIGKILL's 9) from the status or the file.
        Reap(0);
        exitCode_ = exitCode;
        return 0;
    }

private:
    // With WNOHANG a result of 0 means the child is still running; with flags 0 it blocks until
    // the child ends. Returns 0 both when still running and when reaped, so callers check ended_
    // to tell them apart.
    long Reap(int flags) {
        int status = 0;
        pid_t got;
        while ((got = ::waitpid(pid_, &status, flags)) < 0 && errno == EINTR) {
        }
        if (got < 0)
            return FromErrno(errno);
        if (got == 0)
            return 0;  // still running
        ended_ = true;
        // A child killed by a signal reports 128 plus its number, as shells do: SIGTERM (15) gives
        // 143.
        exitCode_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                      : 128u + static_cast<uint32_t>(WTERMSIG(status));
        // Exit statuses hold 8 bits here; a program reports a wider code through its file.
        std::string wide;
        // Example: a child that calls exit(70000) shows 112 in its status (70000 mod 256), but if
        // it wrote "70000" to its file, 70000 is reported. Leading digits count, so "70000\n"
        // parses, and text with no leading digit leaves the status code in place.
        if (ReadWholeFile(exitFile_, &wide)) {
            char* end = nullptr;
            unsigned long value = std::strtoul(wide.c_str(), &end, 10);
            if (end != wide.c_str() && value <= 0xFFFFFFFFul)
                exitCode_ = static_cast<uint32_t>(value);
        }
        ::unlink(exitFile_.c_str());
        return 0;
    }

    pid_t pid_;
    std::string exitFile_;
    int pidfd_ = -1;
    bool ended_ = false;
    uint32_t exitCode_ = 0;
};

// A process this one did not start: it can be waited for through its descriptor and ended,
// but its exit code is not ours to read.
class ForeignProcess : public Process {
public:
    // Takes ownership of `pidfd`, which OpenByName has opened successfully, and closes it on
    // destruction.
    ForeignProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
    ~ForeignProcess() override { ::close(pidfd_); }
    uint32_t Id() const override { return static_cast<uint32_t>(pid_); }
    long Wait(uint32_t timeoutMs, uint32_t* exitCode) override {
        if (long rc = WaitForEnd(pidfd_, timeoutMs); rc != 0)
            return rc;
        // Exit statuses can only be collected by a process's parent, so the code reported is
        // always 0.
        if (exitCode)
            *exitCode = 0;
        return 0;
    }
    long Terminate(uint32_t) override {
        // Signalling through the descriptor hits the process that was opened even if its pid has
        // since been given to another.
        return ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0
                   ? 0
                   : FromErrno(errno);
    }

private:
    pid_t pid_;
    int pidfd_;
};

// NUL-separated fields of a /proc file.
std::vector<std::string> ProcFields(const std::string& path) {
    std::string text;
    std::vector<std::string> fields;
    if (!ReadWholeFile(path, &text))
        return fields;
    // /proc files end with a NUL, so "a\0b\0" yields {"a", "b"} and no empty last field; an
    // unreadable or empty file yields none.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The interpreter line of a script: the interpreter and its one optional argument.
bool ReadInterpreter(const std::string& path, std::vector<std::string>* interpreter) {
    // Only the first 256 bytes are read; a longer "#!" line is cut there.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 2 || buffer[0] != '#' || buffer[1] != '!')
        return false;
    std::string line(buffer + 2, static_cast<size_t>(n) - 2);
    line = line.substr(0, line.find_first_of("\r\n"));
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    size_t end = line.find_first_of(" \t", start);
    // Everything after the first run of blanks is one argument with trailing blanks trimmed:
    // "#!/usr/bin/env python3 -u" gives {"/usr/bin/env", "python3 -u"}, and "#!/bin/sh" gives
    // {"/bin/sh"}.
    interpreter->push_back(line.substr(start, end == std::string::npos ? end : end - start));
    if (end != std::string::npos) {
        size_t argStart = line.find_first_not_of(" \t", end);
        if (argStart != std::string::npos) {
            size_t argEnd = line.find_last_not_of(" \t");
            interpreter->push_back(line.substr(argStart, argEnd - argStart + 1));
        }
    }
    return true;
}

}  // namespace

std::string SimProcesses::BuiltinFolder() {
    // The links are checked once per process; starting a program needs no more file work.
    std::call_once(builtinsChecked_, [this] { builtinFolder_ = MakeBuiltinFolder(); });
    return builtinFolder_;
}

std::string SimProcesses::MakeBuiltinFolder() {
    // The built-ins are names for one tool beside the module that carries the port; the links
    // live in the profile so that children find them on their PATH.
    std::string tool = DirectoryOf(shell_.ModulePath(reinterpret_cast<const void*>(&FromErrno))) +
                       "/" + kBuiltinTool;
    std::string folder = profile_.PathOf(".builtin");
    // Without the tool no links are made, but the folder is still returned and stays on children's
    // PATH.
    if (!IsRegularFile(tool))
        return folder;
    MakeDirectories(folder);
    for (const char* name : kBuiltinNames) {
        std::string link = folder + "/" + name;
        char target[4096];
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        // A link that already points at the tool is kept; anything else under that name is removed
        // and replaced, and a failed symlink is ignored, leaving that name unresolvable.
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == tool)
            continue;
        ::unlink(link.c_str());
        [[maybe_unused]] int rc = ::symlink(tool.c_str(), link.c_str());
    }
    return folder;
}

std::string SimProcesses::FindProgram(const std::string& name) {
    if (name.empty())
        return {};
    // A name with a separator or drive colon is taken as a path, converted to native form and not
    // searched for.
    if (name.find_first_of("\\/:") != std::string::npos) {
        std::string native = shell_.ToNativePath(name);
        return IsRegularFile(native) ? native : std::string();
    }
    for (const std::string& folder :
         {shell_.CurrentDirectory(), profile_.PathOf("bin"), BuiltinFolder()}) {
        if (std::string found = FindInFolder(folder, name); !found.empty())
            return found;
    }
    return {};
}

std::string SimProcesses::ResolveProgram(const std::string& commandLine, std::string* arguments) {
    std::string program;
    SplitProgram(commandLine, &program, arguments);
    size_t start = commandLine.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    // A quoted program is taken whole, and SplitProgram's arguments are used as they are.
    if (commandLine[start] == '"')
        return FindProgram(program);
    // An unquoted path with blanks: the shortest run of words that names a program, as the
    // system tries them.
    for (size_t end = commandLine.find_first_of(" \t", start);;
         end = commandLine.find_first_of(" \t", end + 1)) {
        // Example: for C:\Program Files\app.exe -x the first candidate is C:\Program; if it is not
        // found, C:\Program Files\app.exe is tried and, when found, arguments become -x. When the
        // last word is reached without a match, the result is empty.
        std::string candidate =
            commandLine.substr(start, end == std::string::npos ? end : end - start);
        if (std::string found = FindProgram(candidate); !found.empty()) {
            *arguments = end == std::string::npos ? std::string() : commandLine.substr(end + 1);
            return found;
        }
        if (end == std::string::npos)
            return {};
    }
}

std::unique_ptr<Process> SimProcesses::OpenByName(const std::string& executableName, long* error) {
    // A process belongs to this machine profile when its environment holds exactly this entry,
    // which Spawn gives every child.
    const std::string machine = "TARNWELL_MACHINE=" + profile_.directory();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pidText = entry.path().filename().string();
        if (pidText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat owner {};
        // Only processes owned by the effective user are considered; processes whose environ
        // cannot be read give no fields and are skipped.
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::geteuid())
            continue;
        std::vector<std::string> environment = ProcFields(entry.path() / "environ");
        if (std::find(environment.begin(), environment.end(), machine) == environment.end())
            continue;
        std::vector<std::string> argv = ProcFields(entry.path() / "cmdline");
        bool match = false;
        // argv[1] is checked as well so that a script run as "interpreter script" matches by the
        // script's name. The first match in /proc's listing order is returned.
        for (size_t i = 0; i < argv.size() && i < 2 && !match; ++i)
            match = EqualsNoCase(BaseName(argv[i]), executableName);
        if (!match)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pidText));
        // A process that ended after the scan found it makes pidfd_open fail, and the scan moves
        // on.
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0)
            continue;  // ended meanwhile
        *error = 0;
        return std::make_unique<ForeignProcess>(pid, pidfd);
    }
    *error = win::kErrorFileNotFound;
    return nullptr;
}

std::unique_ptr<Process> SimProcesses::Start(const std::string& commandLine, bool noWindow,
                                             long* error) {
    SpawnOptions options;
    options.noWindow = noWindow;
    return Spawn(commandLine, options, error);
}

std::unique_ptr<Process> SimProcesses::StartElevated(const std::string& commandLine,
                                                     const std::string& directory, long* error) {
    // Nothing is started unless the message box answers kAnswerYes; any other answer reports
    // kErrorCancelled.
    if (shell_.MessageBox(
            "Do you want to allow this app to make changes to your device?\n" + commandLine,
            kElevationPrompt, MessageBoxButtons::YesNo) != kAnswerYes) {
        *error = kErrorCancelled;
        return nullptr;
    }
    SpawnOptions options;
    options.directory = directory;
    options.elevated = true;
    return Spawn(commandLine, options, error);
}

long SimProcesses::RunCaptured(const std::string& commandLine, std::string* output,
                               uint32_t* exitCode) {
    int fds[2];
    // Both ends are close-on-exec, so the child gets the write end only through the dup2 onto 1
    // and 2 and never inherits the read end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return FromErrno(errno);
    long error = 0;
    SpawnOptions options;
    options.outputFd = fds[1];
    auto process = Spawn(commandLine, options, &error);
    ::close(fds[1]);
    if (!process) {
        ::close(fds[0]);
        return error;
    }
    char buffer[4096];
    ssize_t n;
    // Reads until end-of-file, retrying when a signal interrupts; any other read error also ends
    // the loop. Output is appended to what `output` already holds.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            output->append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    // The pipe is drained before waiting, so a child writing more than the pipe holds cannot block
    // with nothing reading.
    return process->Wait(Process::kInfinite, exitCode);
}

std::unique_ptr<Process> SimProcesses::Spawn(const std::string& commandLine,
                                             const SpawnOptions& options, long* error) {
    const bool noWindow = options.noWindow;
    const int outputFd = options.outputFd;
    // The event is sent before resolution, so attempts that fail to start are reported too.
    events_("Process", commandLine);
    std::string arguments;
    std::string path = ResolveProgram(commandLine, &arguments);
    if (path.empty()) {
        *error = win::kErrorFileNotFound;
        return nullptr;
    }
    std::vector<std::string> argv;
    // A "#!" script runs through its interpreter and needs no execute permission; any other file
    // must be executable, or the start fails with kErrorBadExeFormat.
    if (!ReadInterpreter(path, &argv)) {
        if (::access(path.c_str(), X_OK) != 0) {
            *error = kErrorBadExeFormat;
            return nullptr;
        }
    }
    argv.push_back(path);
    for (std::string& a : SplitArguments(arguments))
        argv.push_back(std::move(a));

    std::vector<std::string> env;
    std::string path_variable = profile_.PathOf("bin") + ":" + BuiltinFolder();
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        // Inherited machine and exit-file entries are dropped and set anew below. The elevation
        // mark is dropped only for an elevated start, so a normal start keeps any inherited mark
        // and children of an elevated process stay elevated.
        if (entry.rfind("TARNWELL_MACHINE=", 0) == 0 ||
            entry.rfind("TARNWELL_EXIT_CODE_FILE=", 0) == 0 ||
            (options.elevated && entry.rfind(std::string(kElevatedMark) + "=", 0) == 0))
            continue;
        if (entry.rfind("PATH=", 0) == 0) {
            // Profile bin/ and the built-ins come before the inherited PATH; with no inherited
            // PATH only those two folders are searched.
            path_variable += ":" + entry.substr(5);
            continue;
        }
        env.push_back(std::move(entry));
    }
    env.push_back("PATH=" + path_variable);
    env.push_back("TARNWELL_MACHINE=" + profile_.directory());
    if (options.elevated)
        env.push_back(std::string(kElevatedMark) + "=1");
    // Static and atomic, so names stay unique across every SimProcesses instance and concurrent
    // starts in this process: "1234-0", "1234-1" for pid 1234.
    static std::atomic<unsigned> started{0};
    const std::string exitFolder = profile_.PathOf(".exitcodes");
    MakeDirectories(exitFolder);
    const std::string exitFile =
        exitFolder + "/" + std::to_string(::getpid()) + "-" + std::to_string(started++);
    ::unlink(exitFile.c_str());
    env.push_back("TARNWELL_EXIT_CODE_FILE=" + exitFile);

    // The pointers point into argv's and env's strings, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> args, envp;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A program without a window has no console to write to.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (noWindow) {
        // Standard input opens read-only and output and error write-only on the null device.
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY,
                                             0);
    }
    if (outputFd >= 0) {
        // File actions run in order, so these dup2s replace the null device on 1 and 2 when both
        // noWindow and outputFd are set; standard input stays null.
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    if (!options.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] is the resolved path or the interpreter exactly
    // as written after "#!". It returns an error number instead of setting errno.
    int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = FromErrno(rc);
        return nullptr;
    }
    *error = 0;
    return std::make_unique<SimProcess>(pid, exitFile);
}

}  // namespace tw::port::sim
