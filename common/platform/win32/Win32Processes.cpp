// The process port on Windows: CreateProcessW, ShellExecuteExW for elevation, the toolhelp
// snapshot for the process list.
#include "platform/win32/Win32Processes.h"

#include <windows.h>
// windows.h first: the others need its types.
#include <shellapi.h>
#include <tlhelp32.h>

#include "platform/CommandLineText.h"
#include "platform/TextCodec.h"
#include "platform/win32/WinText.h"

namespace tw::port::win32 {
namespace {

// Owns the process handle. Wait returns 0 with the exit code, kWaitTimeout, or the system error.
class Win32Process : public Process {
public:
    Win32Process(HANDLE handle, uint32_t id) : m_handle(handle), m_id(id) {}
    uint32_t Id() const override { return m_id; }
    long Wait(uint32_t timeoutMs, uint32_t* exitCode) override {
        const DWORD rc = WaitForSingleObject(m_handle.Get(), timeoutMs);
        if (rc == WAIT_TIMEOUT)
            return kWaitTimeout;
        if (rc != WAIT_OBJECT_0)
            return static_cast<long>(GetLastError());
        DWORD code = 0;
        if (!GetExitCodeProcess(m_handle.Get(), &code))
            return static_cast<long>(GetLastError());
        if (exitCode)
            *exitCode = code;
        return 0;
    }
    long Terminate(uint32_t exitCode) override {
        return TerminateProcess(m_handle.Get(), exitCode) ? 0 : static_cast<long>(GetLastError());
    }

private:
    OwnedHandle m_handle;
    uint32_t m_id;
};

// When `output` is given, the child's stdout and stderr both go to it, its stdin is this
// process's, and inheritable handles are inherited; otherwise none are. The thread handle is
// closed at once since only the process handle is kept.
std::unique_ptr<Process> Launch(const std::string& commandLine, DWORD flags, HANDLE output,
                                long* error) {
    std::wstring line = Wide(commandLine);  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, output ? TRUE : FALSE, flags,
                        nullptr, nullptr, &startup, &info)) {
        if (error)
            *error = static_cast<long>(GetLastError());
        return nullptr;
    }
    CloseHandle(info.hThread);
    if (error)
        *error = 0;
    return std::make_unique<Win32Process>(info.hProcess, info.dwProcessId);
}

}  // namespace

std::unique_ptr<Process> Win32Processes::Start(const std::string& commandLine, bool noWindow,
                                               long* error) {
    // Starts with no output redirection; noWindow adds CREATE_NO_WINDOW.
    return Launch(commandLine, noWindow ? CREATE_NO_WINDOW : 0, nullptr, error);
}

std::unique_ptr<Process> Win32Processes::StartElevated(const std::string& commandLine,
                                                       const std::string& directory, long* error) {
    std::string program, arguments;
    // ShellExecuteExW takes program and arguments apart, so the command line is split first.
    SplitProgram(commandLine, &program, &arguments);
    const std::wstring file = Wide(program), parameters = Wide(arguments), folder = Wide(directory);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS asks for the process handle; NOASYNC makes the call finish before it returns.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = directory.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        *error = static_cast<long>(GetLastError());  // 1223 when the person refused
        return nullptr;
    }
    *error = 0;
    // Success without a process handle returns nullptr with *error 0, unlike a failure.
    if (!info.hProcess)
        return nullptr;
    return std::make_unique<Win32Process>(info.hProcess, GetProcessId(info.hProcess));
}

std::unique_ptr<Process> Win32Processes::OpenByName(const std::string& executableName,
                                                    long* error) {
    // Returns the first process whose executable name matches in ASCII, ignoring case, and that
    // can be opened. Ones that cannot be opened are skipped. No match gives ERROR_FILE_NOT_FOUND.
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) {
        *error = static_cast<long>(GetLastError());
        return nullptr;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
         more = Process32NextW(snapshot.Get(), &entry)) {
        if (!EqualsNoCaseAscii(Narrow(entry.szExeFile), executableName))
            continue;
        HANDLE process =
            OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                        entry.th32ProcessID);
        if (process) {
            *error = 0;
            return std::make_unique<Win32Process>(process, entry.th32ProcessID);
        }
    }
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
}

// Runs a command with stdout and stderr in one pipe. It reads all output before waiting, so the
// child cannot block on a full pipe, then waits without limit.
long Win32Processes::RunCaptured(const std::string& commandLine, std::string* output,
                                 uint32_t* exitCode) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        return static_cast<long>(GetLastError());
    OwnedHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);  // only the child's end is inherited
    long error = 0;
    std::unique_ptr<Process> process = Launch(commandLine, CREATE_NO_WINDOW, writeEnd, &error);
    writer.Reset();  // the pipe ends when the child (and only it) closes its end
    // A failed launch returns its error with *output left untouched.
    if (!process)
        return error;
    output->clear();
    char buffer[4096];
    DWORD got = 0;
    // Reading ends when ReadFile fails, which happens once every holder of the write end has
    // closed it, or when it returns 0 bytes.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output->append(buffer, got);
    uint32_t code = 0;
    const long rc = process->Wait(Process::kInfinite, &code);
    // *exitCode is written only when the wait succeeds.
    if (rc == 0 && exitCode)
        *exitCode = code;
    return rc;
}

}  // namespace tw::port::win32
