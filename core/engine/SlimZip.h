#pragma once
// ZIP archives: listing their entries and extracting them into a folder. Archives come from
// outside: an entry that would land outside the target folder, or a link, refuses the whole
// archive, and an archive that fails part way leaves nothing behind.
#include <cstdint>
#include <string>
#include <vector>

#include "CoreApi.h"

class CCSlimZip {
public:
    enum Code {
        SLIM_ZIP_OK = 0,
        SLIM_ZIP_ERRNO = -1,
        SLIM_ZIP_END_OF_LIST_OF_FILE = -100,
        SLIM_ZIP_PARAMERROR = -102,
        SLIM_ZIP_BADZIPFILE = -103,
        SLIM_ZIP_INTERNALERROR = -104,
        SLIM_ZIP_CRCERROR = -105,
        SLIM_ZIP_BREAK_EVENT = -106,
        SLIM_ZIP_WRITE_ERROR = -107,
        SLIM_ZIP_ACCESS_DENIED = -108,
        SLIM_ZIP_INSUFFICIENT_DISK_SPACE = -109,
        SLIM_ZIP_OPEN_CREATE_FAILED = -110,
        SLIM_ZIP_MEM_ALLOC_ERROR = -111,
        SLIM_ZIP_REPLACE_ERROR = -112,
    };

    struct CZipFileInfo {
        std::string method;
        std::string name;
        uint64_t uncompressedSize = 0;
        uint64_t compressedSize = 0;
        uint32_t ratio = 0;
        uint32_t crc = 0;
        bool encrypted = false;
        int64_t time = 0;
        bool isLink = false;      // a symbolic link in the archive's own terms
        bool executable = false;  // a program, as an archive made on Unix marks it
    };
    using CZipFileInfoLst = std::vector<CZipFileInfo>;

    explicit CCSlimZip(std::string sZipFile) : m_sZipFile(std::move(sZipFile)) {}

    int FileFindBase();
    int FileFind(const char* szFileSpec, CZipFileInfoLst& out);
    int FileListGet(const char* szFileSpec, std::vector<CZipFileInfo>& out);
    // Extracts the named entries (all for an empty list) with their folders, overwriting.
    // With `bReplaceFolder` the destination is replaced as a whole, so that nothing of what it
    // held before stays beside the new files. Entries whose names differ only in case name one
    // file (as on Windows); the later entry wins.
    int FileGet(const std::vector<std::string>& specs, const std::string& szDirDestin,
                bool bReplaceFolder = false);

    const CZipFileInfoLst& Entries() const { return m_arZipFileInfo; }
    // Why the last operation failed, for the log.
    const std::string& Problem() const { return m_sProblem; }

    static const char* CodeName(int code);
    // "?" is one character, "*" one or more; case does not matter; both texts end together.
    static bool MatchesSpec(const std::string& name, const std::string& spec);
    // Whether an entry name stays inside the folder it is extracted to.
    static bool IsSafeEntryName(const std::string& name);
    // An archive that would unpack to more than this is refused, whatever the disk has free;
    // every entry must also unpack to exactly the size its header declares.
    static constexpr uint64_t kMaxExtractedBytes = uint64_t(8) << 30;

private:
    std::string m_sZipFile;
    CZipFileInfoLst m_arZipFileInfo;
    std::string m_sProblem;
};
