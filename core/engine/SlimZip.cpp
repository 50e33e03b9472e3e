/*
 * Lists a ZIP archive's entries and extracts them into a folder through the unzip library, opening
 * the archive by its UTF-8 name. FileFindBase reads each entry's header into m_arZipFileInfo.
 * FileFind and FileListGet reuse that list, and FileGet rebuilds it before it extracts. FileGet
 * first refuses the whole archive for any unsafe name or link, then checks the declared total
 * against free space and kMaxExtractedBytes. It unpacks every wanted entry into a staging folder
 * beside the target through ExtractEntry, which checks size and CRC-32, and only then renames
 * files into the target or swaps the staging folder in; failures after staging begins remove it
 * and leave the reason in m_sProblem.
 */
#include "engine/SlimZip.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <unzip.h>
#include <zlib.h>

#include "StringUtil.h"
#include "Trace.h"
#include "Utf8Path.h"

namespace fs = std::filesystem;

namespace {

// Each read from the unzip library fills at most this many bytes (64 KiB) of the one buffer that
// FileGet shares across all entries.
constexpr size_t kReadChunkBytes = 1 << 16;
// Compared with the upper byte of an entry's version-made-by field; for such archives the upper 16
// bits of the external attributes hold a Unix mode.
constexpr unsigned kUnixHost = 3;
// File-type bits of that mode; when they equal kUnixLinkType the entry is a symbolic link.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLinkType = 0120000;
// Plain files get read and write for the owner and read for everyone (0644); programs add execute
// for all (0755).
constexpr fs::perms kFileMode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kProgramMode =
    kFileMode | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
// Folders end up with the same bits as programs (0755), so everyone can list and enter them.
constexpr fs::perms kFolderMode = kProgramMode | fs::perms::owner_write;

// Deleter for the library's untyped archive handle, so every return path of FileFindBase and
// FileGet closes the archive.
struct ZipCloser {
    void operator()(void* zip) const {
        if (zip)
            unzClose(zip);
    }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The archive's file opened by its UTF-8 name (the library's own opening takes the system's
// ANSI code page on Windows).
voidpf ZCALLBACK OpenUtf8(voidpf, const void* name, int mode) {
    // A read-only request opens for reading; any other mode opens an existing file for update and
    // never creates or truncates it.
    const bool read = (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ;
    return name ? tw::OpenFile(static_cast<const char*>(name), read ? "rb" : "r+b") : nullptr;
}

// Uses the library's default 64-bit stdio callbacks except for opening; the handle is empty when
// the file cannot be opened or is no ZIP archive.
ZipHandle OpenArchive(const std::string& path) {
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = OpenUtf8;
    return ZipHandle(unzOpen2_64(path.c_str(), &functions));
}

// 0 is stored and anything but deflate is unknown; for deflate, bits 1 and 2 of the general flag
// pick the label, so flag 4 or 6 gives Defl:F.
std::string Method(const unz_file_info64& info) {
    if (info.compression_method == 0)
        return "Stored";
    if (info.compression_method != Z_DEFLATED)
        return "Unkn. ";
    switch (info.flag & 6) {
        case 2:
            return "Defl:X";
        case 4:
        case 6:
            return "Defl:F";
        default:
            return "Defl:N";
    }
}

// Reads the header's date as local time; the header holds the full year, so 2024 becomes 124, and
// tm_isdst of -1 lets mktime decide on daylight saving.
int64_t TimeOf(const tm_unz& date) {
    std::tm t{};
    t.tm_sec = static_cast<int>(date.tm_sec);
    t.tm_min = static_cast<int>(date.tm_min);
    t.tm_hour = static_cast<int>(date.tm_hour);
    t.tm_mday = static_cast<int>(date.tm_mday);
    t.tm_mon = static_cast<int>(date.tm_mon);
    t.tm_year = static_cast<int>(date.tm_year) - 1900;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// A path below `root` whose parts (from `root` on) are no symbolic links.
bool NoLinksBelow(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    std::error_code ec;
    // symlink_status does not follow links, and a prefix that does not exist yet counts as no
    // link.
    for (const fs::path& part : relative) {
        current /= part;
        if (fs::is_symlink(fs::symlink_status(current, ec)))
            return false;
    }
    return true;
}

// Writes the archive's current entry to `target`. The entry must unpack to exactly the size its
// header declares and match its CRC-32: the unzip library checks the CRC only when the data
// reaches its declared end, and damaged data can end early.
int ExtractEntry(void* zip, const CCSlimZip::CZipFileInfo& entry, const fs::path& target,
                 std::vector<char>& buffer, std::string* why) {
    // A failure to create the folders is not reported here; the file open below fails instead.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        *why = "entry '" + entry.name + "' cannot be read";
        return CCSlimZip::SLIM_ZIP_BADZIPFILE;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        unzCloseCurrentFile(zip);
        *why = "cannot create " + tw::PathText(target);
        return CCSlimZip::SLIM_ZIP_OPEN_CREATE_FAILED;
    }
    uint64_t written = 0;
    uLong crc = crc32(0, nullptr, 0);
    int got = 0;
    // A return of 0 ends the data and a negative one is a library error; either leaves the loop
    // with got holding that value.
    while ((got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) >
           0) {
        written += static_cast<uint64_t>(got);
        // Data past the declared size stops the copy before that chunk is written: with 100 bytes
        // declared and a 150-byte chunk, written is 150 and the size check below reports it.
        if (written > entry.uncompressedSize)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(got));
        out.write(buffer.data(), got);
        if (!out) {
            unzCloseCurrentFile(zip);
            *why = "cannot write " + tw::PathText(target);
            return CCSlimZip::SLIM_ZIP_WRITE_ERROR;
        }
    }
    // Closing reports UNZ_CRCERROR when the entry was read to its end and the library's own check
    // failed; the result waits until the size check has run.
    int closed = unzCloseCurrentFile(zip);
    // Closing flushes, so a write that fails only at the flush shows up in out's state, which is
    // checked below.
    out.close();
    if (got < 0 || written != entry.uncompressedSize) {
        *why = "entry '" + entry.name + "' is damaged: " + std::to_string(written) + " of " +
               std::to_string(entry.uncompressedSize) + " bytes could be unpacked";
        // A short read that failed on the CRC keeps that code; every other size mismatch,
        // including data past the declared size, counts as a damaged archive.
        return got == UNZ_CRCERROR ? CCSlimZip::SLIM_ZIP_CRCERROR : CCSlimZip::SLIM_ZIP_BADZIPFILE;
    }
    // The library's result and the CRC computed here over the bytes actually written must both
    // agree with the header.
    if (closed == UNZ_CRCERROR || static_cast<uint32_t>(crc) != entry.crc) {
        *why = "entry '" + entry.name + "' fails its check sum";
        return CCSlimZip::SLIM_ZIP_CRCERROR;
    }
    if (!out) {
        *why = "cannot write " + tw::PathText(target);
        return CCSlimZip::SLIM_ZIP_WRITE_ERROR;
    }
    // Modes are set, not left to whatever mask the caller runs with.
    fs::permissions(target, entry.executable ? kProgramMode : kFileMode, fs::perm_options::replace,
                    ec);
    return CCSlimZip::SLIM_ZIP_OK;
}

}  // namespace

// Names a result code for the trace log; the numbers -1000 to -1004 have no enumerator here and
// are named directly.
const char* CCSlimZip::CodeName(int code) {
    switch (code) {
        case SLIM_ZIP_OK:
            return "SLIM_ZIP_OK";
        case SLIM_ZIP_ERRNO:
            return "SLIM_ZIP_ERRNO";
        case SLIM_ZIP_END_OF_LIST_OF_FILE:
            return "SLIM_ZIP_END_OF_LIST_OF_FILE";
        case SLIM_ZIP_PARAMERROR:
            return "SLIM_ZIP_PARAMERROR";
        case SLIM_ZIP_BADZIPFILE:
            return "SLIM_ZIP_BADZIPFILE";
        case SLIM_ZIP_INTERNALERROR:
            return "SLIM_ZIP_INTERNALERROR";
        case SLIM_ZIP_CRCERROR:
            return "SLIM_ZIP_CRCERROR";
        case SLIM_ZIP_BREAK_EVENT:
            return "SLIM_ZIP_BREAK_EVENT";
        case SLIM_ZIP_WRITE_ERROR:
            return "SLIM_ZIP_WRITE_ERROR";
        case SLIM_ZIP_ACCESS_DENIED:
            return "SLIM_ZIP_ACCESS_DENIED";
        case SLIM_ZIP_INSUFFICIENT_DISK_SPACE:
            return "SLIM_ZIP_INSUFFICIENT_DISK_SPACE";
        case SLIM_ZIP_OPEN_CREATE_FAILED:
            return "SLIM_ZIP_OPEN_CREATE_FAILED";
        case SLIM_ZIP_MEM_ALLOC_ERROR:
            return "SLIM_ZIP_MEM_ALLOC_ERROR";
        case SLIM_ZIP_REPLACE_ERROR:
            return "SLIM_ZIP_REPLACE_ERROR";
        case -1000:
            return "RC_GEN_FAILURE";
        case -1001:
            return "RC_ALLOC_FAILURE";
        case -1002:
            return "RC_COM_SERVER_ERROR";
        case -1003:
            return "RC_BUFFER_TOO_SMALL";
        case -1004:
            return "RC_PATH_NOT_FOUND";
        default:
            return "<unknown code>";
    }
}

// Searches pairs of (position in name, position in spec) depth-first, and seen keeps any pair from
// being expanded twice. For spec "a*" the name "ab" goes (0,0), (1,1), (2,2), where both texts
// end, so it matches; the name "a" stops at (1,1) because a star needs a character.
bool CCSlimZip::MatchesSpec(const std::string& name, const std::string& spec) {
    // Positions in name and spec that can still match, walked together.
    std::set<std::pair<size_t, size_t>> seen;
    std::vector<std::pair<size_t, size_t>> todo{{0, 0}};
    while (!todo.empty()) {
        auto [n, s] = todo.back();
        todo.pop_back();
        if (!seen.insert({n, s}).second)
            continue;
        // Spec used up: this pair matches only if the name is used up too; other pending pairs are
        // still tried.
        if (s == spec.size()) {
            if (n == name.size())
                return true;
            continue;
        }
        // Name used up but spec not: even a trailing star cannot match nothing.
        if (n == name.size())
            continue;
        if (spec[s] == '*') {
            todo.push_back({n + 1, s + 1});  // the star ends after this character
            todo.push_back({n + 1, s});      // or takes more
        } else if (spec[s] == '?' || tw::ToLowerAscii(spec[s]) == tw::ToLowerAscii(name[n])) {
            todo.push_back({n + 1, s + 1});
        }
    }
    return false;
}

// Backslashes count as separators, so Windows-style names are judged the same way. It rejects
// empty names, a leading slash, a colon as second character, and any segment exactly "..":
// "a/../b" fails while "a..b" passes.
bool CCSlimZip::IsSafeEntryName(const std::string& raw) {
    std::string name = raw;
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    if (name.empty() || name[0] == '/')
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;  // a drive letter
    size_t start = 0;
    // start may reach name.size(), so the last segment is compared too, even the empty one after a
    // trailing slash.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Rebuilds the entry list from scratch and returns the library's result code, with the end of the
// list turned into OK.
int CCSlimZip::FileFindBase() {
    TRACE_FUNCTION_ARGS("CCSlimZip::FileFindBase", "m_arZipFileInfo.size=%d",
                        static_cast<int>(m_arZipFileInfo.size()));
    m_arZipFileInfo.clear();
    m_sProblem.clear();
    std::error_code ec;
    // Checked first so that a path that is no readable regular file reports SLIM_ZIP_ERRNO, and
    // only a file the library rejects reports SLIM_ZIP_BADZIPFILE.
    if (!fs::is_regular_file(tw::FsPath(m_sZipFile), ec)) {
        m_sProblem = m_sZipFile + " cannot be opened";
        return SLIM_ZIP_ERRNO;
    }
    ZipHandle zip = OpenArchive(m_sZipFile);
    if (!zip) {
        m_sProblem = m_sZipFile + " is not a ZIP archive";
        return SLIM_ZIP_BADZIPFILE;
    }
    int rc = unzGoToFirstFile(zip.get());
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char name[4096];
        rc = unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0);
        if (rc != UNZ_OK)
            break;
        CZipFileInfo entry;
        entry.method = Method(info);
        entry.name = name;
        entry.uncompressedSize = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        // Compressed size as a percentage of the original: 30 of 120 bytes gives 25. An empty
        // entry gets 0 instead of a division by zero.
        entry.ratio =
            info.uncompressed_size
                ? static_cast<uint32_t>(info.compressed_size * 100 / info.uncompressed_size)
                : 0;
        entry.crc = static_cast<uint32_t>(info.crc);
        // Bit 0 of the general flag marks an encrypted entry.
        entry.encrypted = (info.flag & 1) != 0;
        entry.time = TimeOf(info.tmu_date);
        // Both Unix attributes are read only for archives made on Unix; any execute bit (0111) in
        // the mode marks a program.
        entry.isLink = (info.version >> 8) == kUnixHost &&
                       ((info.external_fa >> 16) & kUnixTypeMask) == kUnixLinkType;
        entry.executable = (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & 0111);
        m_arZipFileInfo.push_back(std::move(entry));
        rc = unzGoToNextFile(zip.get());
    }
    // Running off the end of the list is the normal finish. Any other code means a header could
    // not be read, and the entries read so far stay in the list.
    if (rc == UNZ_END_OF_LIST_OF_FILE)
        rc = UNZ_OK;
    if (rc != UNZ_OK)
        m_sProblem = m_sZipFile + ": the list of entries is broken";
    TRACE_LEAVE("ret=%s", CodeName(rc));
    return rc;
}

// The archive is read only when the cached list is empty, so an archive with no entries is read
// again on each call. A null spec takes every entry, and matches are appended to out without
// clearing it.
int CCSlimZip::FileFind(const char* szFileSpec, CZipFileInfoLst& out) {
    if (m_arZipFileInfo.empty()) {
        if (int rc = FileFindBase(); rc != SLIM_ZIP_OK) {
            TRACE_RECORD("CCSlimZip::FileFind", "Internal", tw::trace::kWarning,
                         "FileFindBase failed", "ret=%d", rc);
            return rc;
        }
    }
    for (const CZipFileInfo& entry : m_arZipFileInfo) {
        if (!szFileSpec || MatchesSpec(entry.name, szFileSpec))
            out.push_back(entry);
    }
    return SLIM_ZIP_OK;
}

// Appends to out only on success.
int CCSlimZip::FileListGet(const char* szFileSpec, std::vector<CZipFileInfo>& out) {
    CZipFileInfoLst found;
    int rc = FileFind(szFileSpec, found);
    if (rc == SLIM_ZIP_OK)
        out.insert(out.end(), found.begin(), found.end());
    return rc;
}

int CCSlimZip::FileGet(const std::vector<std::string>& specs, const std::string& szDirDestin,
                       bool bReplaceFolder) {
    TRACE_FUNCTION_ARGS("CCSlimZip::FileGet", "szDirDestin='%s', flags='%s'", szDirDestin.c_str(),
                        "COMPRESS_0 | FLAG_APPEND | FLAG_USE_PATHNAME | FLAG_RECURSE");
    // Always rebuilt, so the list's order matches the walk over the archive below, which uses each
    // entry's position in the list as its index.
    if (int rc = FileFindBase(); rc != SLIM_ZIP_OK)
        return rc;
    // Every entry is checked before anything is written.
    for (const CZipFileInfo& entry : m_arZipFileInfo) {
        // Every entry is checked, not only the wanted ones, so one bad name refuses the whole
        // archive.
        if (!IsSafeEntryName(entry.name)) {
            m_sProblem = "entry '" + entry.name + "' would leave the target folder";
            return SLIM_ZIP_BADZIPFILE;
        }
        if (entry.isLink) {
            m_sProblem = "entry '" + entry.name + "' is a symbolic link";
            return SLIM_ZIP_BADZIPFILE;
        }
    }
    // Specs are whole names compared without regard to case, not patterns as in FileFind; an empty
    // list wants every entry.
    auto wanted = [&](const CZipFileInfo& entry) {
        return specs.empty() || std::any_of(specs.begin(), specs.end(), [&](const std::string& s) {
                   return tw::EqualsNoCase(s, entry.name);
               });
    };
    // Each entry counts at most kMaxExtractedBytes + 1, so a header with an absurd size cannot
    // wrap the sum but still pushes it past the limit on its own.
    uint64_t total = 0;
    for (const CZipFileInfo& entry : m_arZipFileInfo) {
        if (wanted(entry))
            total += std::min<uint64_t>(entry.uncompressedSize, kMaxExtractedBytes + 1);
    }
    const fs::path destination = tw::FsPath(szDirDestin);
    std::error_code ec;
    fs::create_directories(destination, ec);
    // When free space cannot be read this check is skipped, and only the limit below applies.
    if (fs::space_info space = fs::space(destination, ec); !ec && total > space.available) {
        m_sProblem = "the archive needs " + std::to_string(total) + " bytes, " +
                     std::to_string(space.available) + " are free";
        return SLIM_ZIP_INSUFFICIENT_DISK_SPACE;
    }
    // Sizes are bounded by what the headers declare (each entry is checked against its own
    // below), so a small archive of zeros is fine and a trap for the disk is not.
    if (total > kMaxExtractedBytes) {
        m_sProblem = "the archive would unpack to " + std::to_string(total) +
                     " bytes, more than the limit of " + std::to_string(kMaxExtractedBytes);
        return SLIM_ZIP_BADZIPFILE;
    }
    // The target must be a real folder and not a link to one, because everything below it is
    // created through this path.
    if (!fs::is_directory(destination) || fs::is_symlink(fs::symlink_status(destination, ec))) {
        m_sProblem = szDirDestin + " cannot be used as the target folder";
        return SLIM_ZIP_OPEN_CREATE_FAILED;
    }
    // The archive goes into a folder of its own first; only a complete extraction reaches the
    // target, so a broken archive leaves no half package behind.
    fs::path staging = destination.parent_path() /
                       tw::FsPath("." + tw::PathText(destination.filename()) + ".extracting");
    // The staging folder sits beside the target, so /opt/app stages in /opt/.app.extracting and
    // the final renames stay on one file system; any leftover of that name is removed first.
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    // Every failure from here on goes through fail, which removes the staging folder and records
    // the reason.
    auto fail = [&](int code, std::string why) {
        fs::remove_all(staging, ec);
        m_sProblem = std::move(why);
        TRACE_INTERNAL(tw::trace::kError, "Extraction failed", "%s", m_sProblem.c_str());
        return code;
    };
    ZipHandle zip = OpenArchive(m_sZipFile);
    if (!zip)
        return fail(SLIM_ZIP_BADZIPFILE, m_sZipFile + " is not a ZIP archive");
    std::vector<char> buffer(kReadChunkBytes);
    std::vector<fs::path> files, folders;
    // The name each file has, by its name in lower case: one file for names alike but for case.
    std::map<std::string, size_t> fileIndex;
    int rc = unzGoToFirstFile(zip.get());
    // index walks in step with m_arZipFileInfo, which FileFindBase filled in the same order of the
    // library's walk.
    for (size_t index = 0; rc == UNZ_OK; ++index, rc = unzGoToNextFile(zip.get())) {
        const CZipFileInfo& entry = m_arZipFileInfo[index];
        if (!wanted(entry))
            continue;
        std::string relativeName = entry.name;
        for (char& c : relativeName) {
            if (c == '\\')
                c = '/';
        }
        // Normalizing turns "a/./b" into "a/b", so two spellings of one path share a key below.
        fs::path relative = tw::FsPath(relativeName).lexically_normal();
        // A trailing slash marks a folder entry: it is created in staging and remembered, with no
        // data to unpack.
        if (!relativeName.empty() && relativeName.back() == '/') {
            fs::create_directories(staging / relative, ec);
            folders.push_back(relative);
            continue;
        }
        // The key ignores case, so "Readme.txt" and "README.TXT" share one slot.
        const std::string key = tw::ToLower(tw::GenericPathText(relative));
        if (auto seen = fileIndex.find(key); seen != fileIndex.end()) {
            // The earlier file is removed from staging and its slot takes the later name, keeping
            // the slot's position in files.
            fs::remove(staging / files[seen->second], ec);  // the later entry wins
            files[seen->second] = relative;
        } else {
            fileIndex[key] = files.size();
            files.push_back(relative);
        }
        std::string why;
        if (int code = ExtractEntry(zip.get(), entry, staging / relative, buffer, &why);
            code != SLIM_ZIP_OK) {
            return fail(code, why);
        }
    }
    // The walk ends normally only at the end of the list; any other code means the archive's list
    // of entries could not be read.
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return fail(SLIM_ZIP_BADZIPFILE, m_sZipFile + ": the list of entries is broken");
    // The archive is closed before any file is moved.
    zip.reset();
    // Folders get fixed modes as files did: the staging folder first, then each folder below it.
    fs::permissions(staging, kFolderMode, fs::perm_options::replace, ec);
    for (auto it = fs::recursive_directory_iterator(staging, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec))
            fs::permissions(it->path(), kFolderMode, fs::perm_options::replace, ec);
    }
    if (bReplaceFolder) {
        // The old folder steps aside until the new one is in place, so a failure keeps it.
        fs::path old = destination.parent_path() /
                       tw::FsPath("." + tw::PathText(destination.filename()) + ".old");
        // The old folder is parked as .<name>.old beside the target, and any leftover of that name
        // is removed first.
        fs::remove_all(old, ec);
        fs::rename(destination, old, ec);
        if (ec)
            return fail(SLIM_ZIP_REPLACE_ERROR, "cannot replace " + tw::PathText(destination));
        fs::rename(staging, destination, ec);
        if (ec) {
            // If the new folder cannot take the target's place, the old one is moved back before
            // failing.
            fs::rename(old, destination, ec);
            return fail(SLIM_ZIP_REPLACE_ERROR, "cannot replace " + tw::PathText(destination));
        }
        // The old content is removed only after the swap has succeeded.
        fs::remove_all(old, ec);
        TRACE_LEAVE("ret=%s", CodeName(SLIM_ZIP_OK));
        return SLIM_ZIP_OK;
    }
    // Without replacement the files are merged into the existing target; any path through a link
    // already in the target is refused, so nothing is written outside it.
    for (const fs::path& relative : folders) {
        if (!NoLinksBelow(destination, relative)) {
            return fail(SLIM_ZIP_ACCESS_DENIED, "the target folder holds a link at " +
                                                    tw::PathText(destination / relative));
        }
        fs::create_directories(destination / relative, ec);
    }
    for (const fs::path& relative : files) {
        if (!NoLinksBelow(destination, relative)) {
            return fail(SLIM_ZIP_ACCESS_DENIED, "the target folder holds a link at " +
                                                    tw::PathText(destination / relative));
        }
        fs::create_directories((destination / relative).parent_path(), ec);
        // Each staged file is renamed over any file of the same name in the target.
        fs::rename(staging / relative, destination / relative, ec);
        if (ec)
            return fail(SLIM_ZIP_REPLACE_ERROR,
                        "cannot replace " + tw::PathText(destination / relative));
    }
    // By now staging holds only folders whose files have been moved out, and it is removed.
    fs::remove_all(staging, ec);
    TRACE_LEAVE("ret=%s", CodeName(SLIM_ZIP_OK));
    return SLIM_ZIP_OK;
}
