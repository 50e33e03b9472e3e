/*
 * Reads a file into a string, and replaces a file by writing a temporary sibling and renaming it
 * over the original. Both open their paths through FsPath in binary mode, so bytes pass through
 * without newline translation.
 */
#include "FileText.h"
#include "Utf8Path.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tw {

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::ifstream in(FsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *bytes = buffer.str();
    return !in.bad();
}

bool ReplaceWholeFile(const std::string& path, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    // For the path "config.ini" the name looks like "config.ini.tmp<random>-<counter>"; the random
    // part keeps processes apart and the counter keeps calls within one process apart.
    const std::string temp =
        path + ".tmp" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(FsPath(temp), std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << bytes;
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(FsPath(temp), ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(FsPath(temp), FsPath(path), ec);
    if (!ec)
        return true;
    std::error_code removed;  // the rename's failure is the answer, whatever the cleanup says
    std::filesystem::remove(FsPath(temp), removed);
    return false;
}

}  // namespace tw
