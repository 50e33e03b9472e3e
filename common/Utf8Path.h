#pragma once
// Paths inside the product are UTF-8 text. The standard library reads a narrow path in the
// system's ANSI code page on Windows (C runtime and std::filesystem alike), where a folder named
// "Veyra Ω" cannot be spelled, so every path crosses into the library through these.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

std::filesystem::path FsPath(std::string_view utf8);
std::string PathText(const std::filesystem::path& path);
// The same with '/' between the parts (Windows joins a folder and its entries with '\\').
std::string GenericPathText(const std::filesystem::path& path);
// fopen for a UTF-8 path.
std::FILE* OpenFile(const std::string& utf8, const char* mode);
// Copies a file over whatever file has the target's name (the Windows standard library refuses
// an existing target even when told to overwrite it).
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& ec);
// Copies the contents of folder `from` (its files and folders, all the way down) into folder
// `to`, over files of the same names; false, with the first error, when anything failed.
bool CopyContentsReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::error_code& ec);

}  // namespace tw
