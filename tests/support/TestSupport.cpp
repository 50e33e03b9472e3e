#include "TestSupport.h"

#include <zip.h>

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
    for (const auto& name : options.unsetEnv)
        unsetenv(name.c_str());
    for (const auto& [name, value] : options.env)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "twtest-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files made by tests must not keep their folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

const char* const kVeyraDesktopJson = R"({
  "wmi": { "root\\cimv2": {
    "Win32_BaseBoard": [ { "Manufacturer": "Veyra", "Product": "VB-4120" } ],
    "Win32_ComputerSystem": [ { "Manufacturer": "Veyra", "Name": "TEST-PC" } ],
    "Win32_ComputerSystemProduct": [ { "Name": "Vantor D4120" } ],
    "Win32_SystemEnclosure": [ { "SerialNumber": "VX7Q012345", "ChassisTypes": [3] } ] } }
})";

std::string MakeProfile(const std::string& folder, const std::string& machineJson,
                        const std::string& registryReg) {
    fs::create_directories(folder);
    WriteFile(folder + "/machine.json", machineJson);
    if (!registryReg.empty())
        WriteFile(folder + "/registry.reg", registryReg);
    return folder;
}

std::string BinDir() {
    return TW_TEST_BIN_DIR;
}

std::string TestDataFile(const std::string& relative) {
    return std::string(TW_TEST_DATA_DIR) + "/" + relative;
}

std::string MakeProductFolder(const std::string& folder, bool withConfig,
                              const std::string& configText) {
    fs::create_directories(folder);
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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("cannot create " + path);
    for (const ZipEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 7, 2, 2014};  // 7 March 2014 12:30:00
        if (e.link)
            info.external_fa = (0120777u << 16);
        else if (e.executable)
            info.external_fa = (0100755u << 16);
        bool directory = !e.name.empty() && e.name.back() == '/';
        int level = e.data.empty() || directory ? 0 : 9;
        if (zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 level ? Z_DEFLATED : 0, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0) != ZIP_OK) {
            zipClose(zip, nullptr);
            throw std::runtime_error("cannot add " + e.name + " to " + path);
        }
        if (!e.data.empty())
            zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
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
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]})
            close(fd);
        ExecChild(program, args, options);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    close(inPipe[0]);
    if (!options.input.empty()) {
        [[maybe_unused]] ssize_t n = write(inPipe[1], options.input.data(), options.input.size());
    }
    close(inPipe[1]);

    ProcessResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        int remaining = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())
                                             .count());
        if (remaining <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, remaining) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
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
        size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        int remaining = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())
                                             .count());
        if (remaining <= 0 || out_ < 0)
            return {};
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, remaining) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = read(out_, buffer, sizeof buffer);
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
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        unsigned c =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}
}  // namespace twtest
