/*
 * Carries UTF-8 path text across to std::filesystem and the C runtime. On Windows the text is
 * converted to and from UTF-16 through the product's codec, and files are opened and copied
 * through wide-character calls. Elsewhere the bytes pass through unchanged. CopyContentsReplacing
 * builds on CopyFileReplacing to copy a whole folder tree.
 */
#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>

#include "platform/TextCodec.h"
#endif

namespace tw {

#ifdef _WIN32
// Through the product's own codec: it never throws on a broken sequence (a hostile archive's
// entry name), where the library's conversion would.
std::filesystem::path FsPath(std::string_view utf8) {
    const std::u16string units = tw::port::Utf8ToUtf16(utf8);
    return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

std::string PathText(const std::filesystem::path& path) {
    // Windows wchar_t is 16 bits, so the native units are read as UTF-16 in place.
    const std::wstring& units = path.native();
    return tw::port::Utf16ToUtf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

std::string GenericPathText(const std::filesystem::path& path) {
    std::string text = PathText(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    // Widens the mode byte by byte, which holds for the ASCII letters of an fopen mode.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(FsPath(utf8).c_str(), wideMode.c_str());
}

bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& ec) {
    ec.clear();
    // FALSE for bFailIfExists lets CopyFileW write over an existing target.
    if (CopyFileW(from.c_str(), to.c_str(), FALSE))
        return true;
    ec.assign(static_cast<int>(GetLastError()), std::system_category());
    return false;
}
#else
// Linux paths are bytes; the product's are UTF-8 already.
std::filesystem::path FsPath(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

std::string GenericPathText(const std::filesystem::path& path) {
    return path.generic_string();
}

std::FILE* OpenFile(const std::string& utf8, const char* mode) {
    return std::fopen(utf8.c_str(), mode);
}

bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::error_code& ec) {
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      ec);
}
#endif

bool CopyContentsReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::error_code& ec) {
    namespace fs = std::filesystem;
    ec.clear();
    fs::recursive_directory_iterator it(from, ec);
    // Each entry's relative path is re-rooted under `to`: with `from` = /a, the entry /a/b/c.txt
    // becomes to/b/c.txt. This walk yields a directory before its entries, so the folder exists
    // before they are copied into it.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / it->path().lexically_relative(from);
        std::error_code step;
        if (it->is_directory(step))
            fs::create_directories(target, step);
        else
            CopyFileReplacing(it->path(), target, step);
        // A failed step ends the copy at once with that step's error. An iteration error instead
        // ends the loop and is returned below.
        if (step) {
            ec = step;
            return false;
        }
    }
    return !ec;
}

}  // namespace tw
