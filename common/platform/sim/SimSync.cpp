/*
 * Provides named mutexes and file locks through flock on lock files, plus in-process mutexes
 * looked up by name. A flock lock is held for as long as the LockFileMutex that owns its
 * descriptor lives.
 */
#include "platform/sim/SimSync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/sim/FileUtil.h"

namespace tw::port::sim {
namespace {

class LockFileMutex : public NamedMutex {
public:
    explicit LockFileMutex(int fd) : fd_(fd) {}
    ~LockFileMutex() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    int fd_;
};

std::string FileNameFor(const std::string& name) {
    std::string file;
    for (char c : name) {
        // Other characters become '_', so "Global\App" uses Global_App.lock.
        bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '{' ||
                     c == '}' || c == '.';
        file += plain ? c : '_';
    }
    return file + ".lock";
}

}  // namespace

std::unique_ptr<NamedMutex> SimSync::CreateNamedMutex(const std::string& name,
                                                      bool* alreadyExisted) {
    *alreadyExisted = false;
    MakeDirectories(folder_);
    int fd =
        ::open((folder_ + "/" + FileNameFor(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // Does not wait. When another holder has the lock, the caller gets an object holding no
    // descriptor, with alreadyExisted set, not nullptr; any other failure gives nullptr. EINTR is
    // retried.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held)
            return nullptr;  // not taken, and not because another program holds it
        *alreadyExisted = true;
        return std::make_unique<LockFileMutex>(-1);
    }
    return std::make_unique<LockFileMutex>(fd);
}

std::unique_ptr<NamedMutex> SimSync::LockFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // Waits until the lock is free, retrying when a signal interrupts the wait.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<LockFileMutex>(fd);
}

std::mutex& SimSync::ProcessLock(const std::string& name) {
    std::lock_guard guard(locksGuard_);
    // Each mutex lives on the heap and its entry is never erased, so the returned reference stays
    // valid for the life of this SimSync.
    auto& slot = locks_[name];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

}  // namespace tw::port::sim
