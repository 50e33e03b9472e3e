// The test helpers that need no process control: folders, files, profiles and ZIP archives.
// They build on every platform the tests run on.
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace twtest {

TempDir::TempDir() {
    // A random name, made by this process alone: create_directory fails on a name that exists.
    static std::mt19937_64 random{std::random_device{}()};
    // Up to 100 names are tried. create_directory returns false for a name that already exists, so
    // an existing folder is never taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("twtest-" + std::to_string(random() % 1000000000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            // generic_string gives forward slashes, so callers can append "/name" on any platform.
            path_ = candidate.generic_string();
            return;
        }
    }
    // If all 100 attempts fail, the constructor throws.
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files made by tests must not keep their folder alive.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Owner rights are added to every entry before removal. The error_code forms keep the
        // destructor from throwing.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
    // Missing parent folders are created first, so tests can write to any depth.
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode with truncation keeps the content byte for byte, with no line-end translation
    // and no old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    // A file that cannot be opened yields no characters, so a missing file reads as an empty
    // string.
    buffer << in.rdbuf();
    return buffer.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // An error while checking counts as not existing.
    return fs::exists(path, ec);
}

const char* const kVeyraDesktopJson = R"({
  "wmi": { "root\\cimv2": {
    "Win32_BaseBoard": [ { "Manufacturer": "Veyra", "Product": "VB-4120" } ],
    "Win32_ComputerSystem": [ { "Manufacturer": "Veyra", "Name": "TEST-PC" } ],
    "Win32_ComputerSystemProduct": [ { "Name": "Vantor D4120" } ],
    "Win32_SystemEnclosure": [ { "SerialNumber": "VX7Q012345", "ChassisTypes": [3] } ] } }
})";

// registry.reg is written only when text is given, and the folder is returned for use as a profile
// path.
std::string MakeProfile(const std::string& folder, const std::string& machineJson,
                        const std::string& registryReg) {
    fs::create_directories(folder);
    WriteFile(folder + "/machine.json", machineJson);
    if (!registryReg.empty())
        WriteFile(folder + "/registry.reg", registryReg);
    return folder;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each match, so overlapping matches count, for example "aa" in
    // "aaa" gives 2.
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
        // Unix mode bits go into the upper 16 bits of the external attributes: 0120777 is a
        // symbolic link and 0100755 an executable file.
        if (e.link)
            info.external_fa = (0120777u << 16);
        else if (e.executable)
            info.external_fa = (0100755u << 16);
        // A name ending in '/' is a directory entry.
        bool directory = !e.name.empty() && e.name.back() == '/';
        // Empty entries and directories are stored at level 0, and everything else is deflated at
        // level 9.
        int level = e.data.empty() || directory ? 0 : 9;
        // -MAX_WBITS writes raw deflate data as ZIP needs. (3 << 8) | 20 marks the entry as made
        // on Unix with version 2.0, so extractors read the mode bits above.
        if (zipOpenNewFileInZip4(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                 level ? Z_DEFLATED : 0, level, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0) != ZIP_OK) {
            // The archive is closed before throwing so its handle is not left open.
            zipClose(zip, nullptr);
            throw std::runtime_error("cannot add " + e.name + " to " + path);
        }
        if (!e.data.empty())
            zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

}  // namespace twtest
