// The pipe port on Windows: a message-mode pipe with one instance and a security descriptor.
#include "platform/win32/Win32Pipes.h"

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include "platform/win32/WinText.h"

namespace tw::port::win32 {
namespace {

// Size of the pipe's in and out buffers, and of each piece Next reads.
constexpr DWORD kBufferBytes = 64 * 1024;
constexpr DWORD kCallWaitMs = 5000;  // a busy server: how long a caller waits for its turn

// For example, "svc" becomes \\.\pipe\svc on the local machine.
std::wstring PipePath(const std::string& name) {
    return L"\\\\.\\pipe\\" + Wide(name);
}

// "S-1-5-21-..." of the user this process runs as; empty when it cannot be read.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    OwnedHandle owned(token);
    // The first call only learns the size of the TOKEN_USER data. The token is closed by `owned`
    // on every return.
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return {};
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// Serves one client at a time. Next waits for a client and reads one message. Reply writes,
// flushes and disconnects so the next Next can accept another.
class Win32PipeServer : public PipeServer {
public:
    explicit Win32PipeServer(HANDLE pipe) : m_pipe(pipe) {}
    ~Win32PipeServer() override { DisconnectNamedPipe(m_pipe.Get()); }

    long Next(std::string* request, size_t maxBytes) override {
        // ERROR_PIPE_CONNECTED means a client connected before this call; that counts as success.
        if (!ConnectNamedPipe(m_pipe.Get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
            return static_cast<long>(GetLastError());
        request->clear();
        std::vector<char> buffer(kBufferBytes);
        for (;;) {
            DWORD got = 0;
            const BOOL ok = ReadFile(m_pipe.Get(), buffer.data(), kBufferBytes, &got, nullptr);
            // Checked before appending each piece. With maxBytes 100, a first piece of 150 bytes
            // disconnects the client and returns ERROR_INVALID_DATA with nothing appended.
            if (request->size() + got > maxBytes) {
                DisconnectNamedPipe(m_pipe.Get());
                return ERROR_INVALID_DATA;  // longer than any request may be
            }
            request->append(buffer.data(), got);
            // In message mode, success marks the end of the message and ERROR_MORE_DATA marks a
            // partial read. Any other error disconnects the client.
            if (ok)
                return 0;  // the whole message
            if (GetLastError() != ERROR_MORE_DATA) {
                const long error = static_cast<long>(GetLastError());
                DisconnectNamedPipe(m_pipe.Get());
                return error;
            }
        }
    }

    long Reply(const std::string& reply) override {
        DWORD written = 0;
        const BOOL ok = WriteFile(m_pipe.Get(), reply.data(), static_cast<DWORD>(reply.size()),
                                  &written, nullptr);
        const long error = ok ? 0 : static_cast<long>(GetLastError());
        // Flushing waits for the client to read the reply, so disconnecting does not discard it.
        // The write's error is returned even though both steps still run.
        FlushFileBuffers(m_pipe.Get());
        DisconnectNamedPipe(m_pipe.Get());
        return error;
    }

private:
    OwnedHandle m_pipe;
};

}  // namespace

std::unique_ptr<PipeServer> Win32Pipes::CreateServer(const std::string& name, long* error) {
    const std::wstring user = CurrentUserSid();
    if (user.empty()) {
        *error = static_cast<long>(GetLastError());
        return nullptr;
    }
    // Full access for the local system, the administrators and this user; nobody else.
    const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        *error = static_cast<long>(GetLastError());
        return nullptr;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE pipe = CreateNamedPipeW(
        PipePath(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kBufferBytes, kBufferBytes, 0, &attributes);
    // Read before LocalFree, which could change the last error.
    const DWORD rc = GetLastError();
    LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) {
        // A second server of the name: the first-instance rule refuses it with access denied.
        *error = static_cast<long>(rc == ERROR_PIPE_BUSY ? ERROR_ACCESS_DENIED : rc);
        return nullptr;
    }
    *error = 0;
    return std::make_unique<Win32PipeServer>(pipe);
}

long Win32Pipes::Call(const std::string& name, const std::string& request, std::string* reply,
                      size_t maxReply) {
    // CallNamedPipeW connects, writes the request, reads one reply message and closes, waiting up
    // to kCallWaitMs for a free instance.
    std::string answer(maxReply, '\0');
    DWORD got = 0;
    if (!CallNamedPipeW(PipePath(name).c_str(), const_cast<char*>(request.data()),
                        static_cast<DWORD>(request.size()), answer.data(),
                        static_cast<DWORD>(answer.size()), &got, kCallWaitMs)) {
        const DWORD error = GetLastError();
        // ERROR_MORE_DATA means the reply was longer than maxReply; its first maxReply bytes are
        // kept and 0 is returned.
        if (error != ERROR_MORE_DATA)
            return static_cast<long>(error);
    }
    answer.resize(got);
    *reply = std::move(answer);
    return 0;
}

}  // namespace tw::port::win32
