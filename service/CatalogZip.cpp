/*
 * Builds the zipped catalog the service hands out. Each .xml file directly in the catalog folder
 * is read and rewritten by WithDownloadAddress so that package files carry download-host
 * addresses, then added to a zip written to a temporary file. The zip is read back into memory and
 * the temporary file removed. The MD5 of those bytes is kept so clients can compare it with their
 * cached copy, and Base64 and Md5Hex encode the bytes for SOAP answers.
 */
#include "CatalogZip.h"

#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/Digest.h"

namespace twservice {
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// <PACKAGENAME>x</PACKAGENAME> becomes the file's address on the download host, and
// "@DOWNLOAD@" anywhere stands for the host's address (an update's FILE, say).
std::string WithDownloadAddress(std::string text, const std::string& base) {
    // The next search starts past the inserted base, so a base that itself holds "@DOWNLOAD@" is
    // not scanned again.
    for (size_t at = text.find("@DOWNLOAD@"); at != std::string::npos;
         at = text.find("@DOWNLOAD@", at + base.size())) {
        text.replace(at, 10, base);
    }
    // A description containing "<HOTFIX" is treated only as an update, even if it also names a
    // driver or application.
    if (text.find("<HOTFIX") != std::string::npos) {
        // An update's files are named relative to the hotfix folder; clients get addresses.
        const std::string open = "<FILE>", close = "</FILE>";
        for (size_t start = text.find(open); start != std::string::npos;
             start = text.find(open, start + 1)) {
            size_t end = text.find(close, start);
            if (end == std::string::npos)
                break;
            std::string name = text.substr(start + open.size(), end - start - open.size());
            if (name.empty() || name.rfind("http", 0) == 0)
                continue;
            std::replace(name.begin(), name.end(), '\\', '/');
            text.replace(start + open.size(), end - start - open.size(), base + "/hotfix/" + name);
        }
        return text;
    }
    const char* kind = nullptr;
    if (text.find("<DRIVER") != std::string::npos)
        kind = "driver";
    else if (text.find("<APPLICATION") != std::string::npos)
        kind = "software";
    if (!kind)
        return text;
    const std::string open = "<PACKAGENAME>", close = "</PACKAGENAME>";
    // Only the first PACKAGENAME is rewritten: "x.zip" in a driver description becomes the base
    // followed by "/driver/x.zip".
    size_t start = text.find(open);
    size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end == std::string::npos)
        return text;
    start += open.size();
    std::string name = text.substr(start, end - start);
    if (!name.empty() && name.rfind("http", 0) != 0)
        text.replace(start, end - start, base + "/" + kind + "/" + name);
    return text;
}

}  // namespace

std::string Base64(const std::string& bytes) {
    // EVP_EncodeBlock writes 4 characters per started group of 3 bytes, plus a terminating NUL.
    // For 5 bytes the buffer is 4*((5+2)/3)+1 = 9, the call returns 8, and the resize drops the
    // NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Md5Hex(const std::string& bytes) {
    return tw::digest::Of(tw::digest::Kind::Md5,
                          reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool MakeCatalogZip(const std::string& catalogFolder, const std::string& downloadBase,
                    CatalogZip* out, std::string* problem) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(catalogFolder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back(entry.path());
    }
    // A missing or unreadable folder and a folder without .xml files both end here.
    if (ec || files.empty()) {
        *problem = "no catalog in " + catalogFolder;
        return false;
    }
    // Sorting fixes the order of the zip entries, whatever order the directory listing gives.
    std::sort(files.begin(), files.end());
    fs::path temporary =
        fs::temp_directory_path() / ("twservice-" + std::to_string(getpid()) + ".zip");
    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        *problem = "cannot write " + temporary.string();
        return false;
    }
    for (const fs::path& file : files) {
        std::string data = WithDownloadAddress(ReadFile(file), downloadBase);
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, file.filename().c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, 6, 0);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    out->bytes = ReadFile(temporary);
    fs::remove(temporary, ec);
    // The MD5 is taken over the finished zip bytes, the same bytes CF2Z sends.
    out->md5 = Md5Hex(out->bytes);
    return true;
}

}  // namespace twservice
