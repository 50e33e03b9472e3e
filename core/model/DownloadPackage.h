#pragma once
// One file to fetch before installation.
#include <cstdint>
#include <string>

#include "CoreApi.h"

class TW_CORE_API CDownloadPackage {
public:
    CDownloadPackage(std::string id, std::string url, std::string target)
        : PackageID(std::move(id)), DownloadUrl(std::move(url)), TargetPath(std::move(target)) {
        size_t slash = DownloadUrl.find_last_of('/');
        PackageFileName = slash == std::string::npos ? DownloadUrl : DownloadUrl.substr(slash + 1);
    }

    // What a package description says of its file.
    struct Checks {
        std::string md5, sha256;
    };
    std::string PackageID;
    std::string PackageFileName;
    std::string DownloadUrl;
    std::string TargetPath;
    uint32_t FileSize = 0;
    int DownloadStatus = 0;  // 1 once the file arrived whole
    // The package's check value (MD5 of the file, hexadecimal); a file not fetched over a
    // verified HTTPS connection must match it.
    std::string CheckValue;
    // The SHA-256 of the file (hexadecimal) when the description gives one: then the file must
    // match it, however it was fetched.
    std::string Sha256;
    // What accepted the arrived file: "sha256", "verified-https" or "md5"; empty until then.
    std::string AcceptedBy;
};
