/*
 * Wraps POSIX file calls for the machine profile: whole-file reads, creation of nested folders,
 * replacement of a file through a temporary copy and a rename, an flock-based exclusive lock, and
 * a stat-derived stamp for noticing changes. A writer takes the lock, reads, and replaces the file
 * while holding it; readers compare stamps to decide whether to read again.
 */
#include "platform/sim/FileUtil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tw::port::sim {

bool ReadWholeFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *content = buffer.str();
    // Only a hard read error fails; an empty file gives an empty string and true.
    return !in.bad();
}

std::string DirectoryOf(const std::string& path) {
    // Only '/' separates: "a/b" gives "a", "/a" gives "/" and "a" gives ".".
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return ".";
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

bool MakeDirectories(const std::string& path) {
    if (path.empty())
        return false;
    std::string partial;
    size_t start = 0;
    // Creates each prefix that ends at a slash, then the whole path: "a/b/c" makes "a", "a/b",
    // "a/b/c"; an absolute path's empty first prefix is skipped and folders that already exist are
    // accepted.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        partial = path.substr(0, end);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        start = end + 1;
    }
    struct stat st {};
    // EEXIST is also reported when a file rather than a folder holds the name, so the final stat
    // confirms a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take only part of the data; the loop goes on from where it stopped and retries
        // after a signal.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error) {
    // One writer at a time holds the profile lock, so a fixed temporary name is enough; a
    // leftover from a killed writer is simply overwritten.
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    // fsync comes before the rename so the new name never points at data still in the cache.
    bool ok = WriteAll(fd, content.data(), content.size()) && ::fsync(fd) == 0;
    // close may change errno, so the write or fsync error is saved first for the message.
    int savedErrno = errno;
    ::close(fd);
    // On any failure the temporary file is removed and path keeps its old content.
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (!ok)
            errno = savedErrno;
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file is already replaced.
    int dirFd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

FileLock::FileLock(const std::string& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return;
    // Blocks until the lock is free, retrying when a signal interrupts the wait; any other error
    // leaves the object unlocked, as locked() then reports.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the lock
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<unsigned long long>(st.st_size);
    // Nanosecond times, so two writes within the same second still give different stamps.
    stamp.mtimeNs = static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_mtim.tv_nsec);
    stamp.ctimeNs = static_cast<unsigned long long>(st.st_ctim.tv_sec) * 1000000000ull +
                    static_cast<unsigned long long>(st.st_ctim.tv_nsec);
    return stamp;
}

}  // namespace tw::port::sim
