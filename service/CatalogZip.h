#pragma once
// The zipped catalog the service hands out: the main catalog and the package descriptions of
// the repository, with each package file named by its address on the download host.
#include <string>

namespace twservice {

struct CatalogZip {
    std::string bytes;
    std::string md5;  // lower-case hexadecimal, as clients name their cached copy
};

// Zips the .xml files of `catalogFolder`; `downloadBase` ("https://127.0.0.1:<port>") prefixes
// the package names of driver ("driver/") and application ("software/") descriptions.
bool MakeCatalogZip(const std::string& catalogFolder, const std::string& downloadBase,
                    CatalogZip* out, std::string* problem);

std::string Base64(const std::string& bytes);
std::string Md5Hex(const std::string& bytes);

}  // namespace twservice
