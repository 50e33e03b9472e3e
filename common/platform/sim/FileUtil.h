#pragma once
// File helpers of the machine profile: whole-file reads, atomic replacement, profile locks.
#include <string>

namespace tw::port::sim {

bool ReadWholeFile(const std::string& path, std::string* content);
// Replaces `path` with `content` so that a reader (or a crash) sees the old or the new file,
// never a torn one: temporary file, fsync, rename, fsync of the folder.
bool WriteFileAtomically(const std::string& path, const std::string& content, std::string* error);
bool MakeDirectories(const std::string& path);
std::string DirectoryOf(const std::string& path);

// An exclusive lock on a lock file, held until destruction; released by the system when the
// process dies, so a killed program never leaves the profile locked.
class FileLock {
public:
    explicit FileLock(const std::string& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Identity of a file's current content as far as the file system tells it.
struct FileStamp {
    unsigned long long inode = 0, size = 0, mtimeNs = 0, ctimeNs = 0;
    bool exists = false;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

}  // namespace tw::port::sim
