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

    std::string PackageID;
    std::string PackageFileName;
    std::string DownloadUrl;
    std::string TargetPath;
    uint32_t FileSize = 0;
    int DownloadStatus = 0;  // 1 once the file arrived whole
    // The package's check value (MD5 of the file, hexadecimal); a file not fetched over a
    // verified HTTPS connection must match it.
    std::string CheckValue;
};
