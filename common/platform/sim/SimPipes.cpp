#include "platform/sim/SimPipes.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/WinTypes.h"

namespace tw::port::sim {
namespace {

constexpr long kErrorBrokenPipe = 109;
constexpr long kErrorPipeBusy = 231;
constexpr int kIoTimeoutSeconds = 30;
// A client sends its whole request as soon as it connects; one that sends nothing must not
// hold the server (and every other client) for long.
constexpr int kRequestTimeoutSeconds = 2;
constexpr int kParentCheckMs = 500;
constexpr size_t kMaxDrainBytes = 1 << 16;
// Every reply starts with this mark, so that a client turned away (who gets nothing) can tell
// that from an empty reply.
const std::string kServed = "+";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The user's socket folder; refuses one that another user could enter or replace.
bool PrepareFolder(const std::string& folder) {
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool Address(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

bool PeerUid(int fd, uid_t* uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    *uid = credentials.uid;
    return true;
}

void SetTimeouts(int fd, int receiveSeconds = kIoTimeoutSeconds) {
    timeval receive{receiveSeconds, 0}, send{kIoTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the other end stops sending or `max` bytes arrived.
bool ReadAll(int fd, std::string* data, size_t max) {
    data->clear();
    char buffer[4096];
    while (data->size() < max) {
        size_t want = std::min(sizeof buffer, max - data->size());
        ssize_t n = ::recv(fd, buffer, want, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        data->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

class SimPipeServer : public PipeServer {
public:
    SimPipeServer(int listener, std::string path, uid_t allowedUid)
        : listener_(listener),
          path_(std::move(path)),
          allowedUid_(allowedUid),
          parent_(::getppid()) {
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0)
            inode_ = st.st_ino;
    }
    ~SimPipeServer() override {
        // Only our own socket file goes; a later server may already have replaced it.
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_)
            ::unlink(path_.c_str());
    }

    long Next(std::string* request, size_t maxBytes) override {
        client_.reset();
        while (true) {
            // The system ends a helper together with the program that started it (a job
            // object); here the server stops serving once that program is gone.
            pollfd waiting{listener_.get(), POLLIN, 0};
            int ready = ::poll(&waiting, 1, kParentCheckMs);
            if (::getppid() != parent_)
                return kErrorBrokenPipe;
            if (ready <= 0)
                continue;
            int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return errno == EBADF ? win::kErrorInvalidHandle : kErrorBrokenPipe;
            }
            Fd client(fd);
            uid_t uid = 0;
            if (!PeerUid(fd, &uid) || uid != allowedUid_)
                continue;  // another user: turned away unheard
            SetTimeouts(fd, kRequestTimeoutSeconds);
            if (!ReadAll(fd, request, maxBytes))
                continue;
            // What goes beyond the message size is dropped unread by the system's pipe; here it
            // is read and dropped, so that the client still gets its reply.
            std::string rest;
            ReadAll(fd, &rest, kMaxDrainBytes);
            client_.reset(client.release());
            return 0;
        }
    }

    long Reply(const std::string& reply) override {
        if (client_.get() < 0)
            return win::kErrorInvalidHandle;
        bool written = WriteAll(client_.get(), kServed + reply);
        client_.reset();
        return written ? 0 : kErrorBrokenPipe;
    }

private:
    Fd listener_;
    Fd client_;
    std::string path_;
    uid_t allowedUid_;
    pid_t parent_;  // the program that started this one
    ino_t inode_ = 0;
};

}  // namespace

SimPipes::SimPipes(std::string profileDirectory, uid_t allowedUid)
    : profile_(std::move(profileDirectory)), allowedUid_(allowedUid) {}

std::string SimPipes::SocketPath(const std::string& name) const {
    char file[32];
    std::snprintf(file, sizeof file, "%016llx.sock",
                  static_cast<unsigned long long>(Fnv1a(profile_ + "\n" + name)));
    // Inside the machine's own folder, which no other user can have taken first; a shared
    // folder only when that path is too long for a socket address.
    const std::string own = profile_ + "/pipes/" + file;
    if (own.size() < sizeof(sockaddr_un::sun_path))
        return own;
    return "/tmp/tarnwell-" + std::to_string(::geteuid()) + "/" + file;
}

std::unique_ptr<PipeServer> SimPipes::CreateServer(const std::string& name, long* error) {
    std::string path = SocketPath(name);
    sockaddr_un address{};
    if (!PrepareFolder(path.substr(0, path.rfind('/'))) || !Address(path, &address)) {
        *error = win::kErrorAccessDenied;
        return nullptr;
    }
    // A socket file that still answers belongs to a running server: only one may serve.
    Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        *error = win::kErrorAccessDenied;
        return nullptr;
    }
    ::unlink(path.c_str());  // left behind by a server that died
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
        *error = errno == EADDRINUSE ? win::kErrorAccessDenied : kErrorPipeBusy;
        return nullptr;
    }
    *error = 0;
    return std::make_unique<SimPipeServer>(listener.release(), path, allowedUid_);
}

long SimPipes::Call(const std::string& name, const std::string& request, std::string* reply,
                    size_t maxReply) {
    std::string path = SocketPath(name);
    sockaddr_un address{};
    if (!Address(path, &address))
        return win::kErrorFileNotFound;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return kErrorPipeBusy;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EACCES || errno == EPERM)
            return win::kErrorAccessDenied;
        return win::kErrorFileNotFound;  // no server (yet)
    }
    uid_t uid = 0;
    if (!PeerUid(fd.get(), &uid) || uid != ::geteuid())
        return win::kErrorAccessDenied;  // a server of another user
    SetTimeouts(fd.get());
    if (!WriteAll(fd.get(), request) || ::shutdown(fd.get(), SHUT_WR) != 0)
        return kErrorBrokenPipe;
    std::string answer;
    if (!ReadAll(fd.get(), &answer, maxReply + kServed.size()))
        return kErrorBrokenPipe;
    if (answer.compare(0, kServed.size(), kServed) != 0)
        return win::kErrorAccessDenied;  // turned away
    *reply = answer.substr(kServed.size());
    return 0;
}

}  // namespace tw::port::sim
