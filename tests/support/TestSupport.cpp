/*
 * Builds product folders and runs programs as real child processes for tests. `Run` forks a child
 * wired to three pipes, writes the whole input, then collects standard output and error until both
 * reach end of file or the deadline passes, and reaps the child. `ChildProcess` keeps an input
 * pipe and an output pipe open so a test can exchange lines with a running program; its destructor
 * kills and reaps the child if `Wait` was never called. Both go through `ExecChild`, which applies
 * the environment of the options before the exec.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace twtest {
namespace {

// In the forked child: the environment of the options, then the program.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options) {
    // A program a test started never outlives the test: a crashed test would otherwise leave
    // it holding the test's output open.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Names are removed before `env` is applied, so a name in both lists ends up set to its `env`
    // value.
    for (const auto& name : options.unsetEnv)
        unsetenv(name.c_str());
    for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // `execv` does not search PATH, so `program` must be a path; if it fails, the child exits with
    // 127 through `_exit`, which skips the atexit handlers and stdio buffers it inherited from the
    // test.
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string BinDir() {
    return TW_TEST_BIN_DIR;
}

std::string TestDataFile(const std::string& relative) {
    return std::string(TW_TEST_DATA_DIR) + "/" + relative;
}

std::string MakeProductFolder(const std::string& folder, bool withConfig,
                              const std::string& configText) {
    fs::create_directories(folder);
    // A name missing from BinDir is skipped without error, so the folder holds only what was
    // built.
    for (const char* name :
         {"twcmd", "Tarnwell", "libTarnwellCore.so", "TarnwellCore64", "twsimtool"}) {
        if (Exists(BinDir() + "/" + name)) {
            fs::copy_file(BinDir() + "/" + name, folder + "/" + name,
                          fs::copy_options::overwrite_existing);
        }
    }
    if (withConfig)
        WriteFile(folder + "/config.ini",
                  configText.empty() ? "[CONFIG]\r\nWEBUPDATE=1\r\n" : configText);
    return folder;
}

ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                  const RunOptions& options) {
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // Each original pipe end is closed after `dup2`, leaving descriptors 1 and 2 as the
        // child's only write ends; a leftover write end would keep the parent's reads from ever
        // seeing end of file.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            close(fd);
        ExecChild(program, args, options);
    }
    // The parent closes its write ends for the same reason, so end of file arrives once the child
    // exits.
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    if (!options.input.empty()) {
        [[maybe_unused]] ssize_t n = write(inPipe[1], options.input.data(), options.input.size());
    }
    // Closing the input pipe gives the child end of input after `options.input`.
    close(inPipe[1]);

    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // Counts the streams not yet at end of file; the loop ends when both are.
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        // Recomputed on each pass so all waits together stay within the deadline: with a 60-second
        // timeout and 59.5 seconds gone, `poll` waits at most 500 ms.
        int remaining = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())
                                             .count());
        if (remaining <= 0) {
            // On timeout the child is killed and its exit code becomes -9; descriptors still open
            // are closed below.
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, remaining) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP is accepted too, so a stream whose writer has closed is read once more,
            // returns 0, and is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const RunOptions& options) {
    int inPipe[2], outPipe[2];
    if (pipe(inPipe) || pipe(outPipe))
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]})
            close(fd);
        ExecChild(program, args, options);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    in_ = inPipe[1];
    out_ = outPipe[0];
}

ChildProcess::~ChildProcess() {
    // Closing input first lets a child that reads to end of input finish by itself.
    CloseInput();
    if (!waited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (out_ >= 0)
        close(out_);
}

std::string ChildProcess::ReadLine(int timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        // `pending_` holds bytes already read past the last returned line.
        size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        int remaining = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())
                                             .count());
        // After end of file (`out_` is -1) every call returns an empty string at once.
        if (remaining <= 0 || out_ < 0)
            return {};
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, remaining) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = read(out_, buffer, sizeof buffer);
        // At end of file the remaining text is returned even without a newline, and may be empty.
        if (n <= 0) {
            close(out_);
            out_ = -1;
            std::string rest = pending_;
            pending_.clear();
            return rest;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

void ChildProcess::CloseInput() {
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

void ChildProcess::Kill(int signal) {
    kill(pid_, signal);
}

int ChildProcess::Wait() {
    if (!waited_) {
        int status = 0;
        waitpid(pid_, &status, 0);
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        waited_ = true;
    }
    return exitCode_;
}

}  // namespace twtest

namespace twtest {
std::string ReadTraceFile(const std::string& path) {
    std::string bytes = ReadFile(path);
    std::string out;
    // Starts at byte 2 to skip the byte order mark and pairs bytes little-endian; an odd trailing
    // byte is dropped. Bytes 0x41 0x00 give 'A', and 0xE9 0x00 gives 0xE9, which becomes '?'.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned c =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}
}  // namespace twtest
