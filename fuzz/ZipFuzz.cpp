// Package archives: listing and extraction; nothing may land outside the target folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "FuzzSupport.h"
#include "engine/SlimZip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = twfuzz::ScratchDir() + "/in/package.zip";
    const std::string target = twfuzz::ScratchDir() + "/out/package";
    twfuzz::WriteFile(archive, data, size);
    std::error_code ec;
    fs::remove_all(twfuzz::ScratchDir() + "/out", ec);
    fs::create_directories(target);
    CCSlimZip zip(archive);
    std::vector<CCSlimZip::CZipFileInfo> listed;
    zip.FileListGet("*", listed);
    zip.FileGet({"*"}, target);
    // Everything extracted stays inside the target folder.
    for (const auto& entry : fs::recursive_directory_iterator(twfuzz::ScratchDir() + "/out")) {
        if (entry.path().string().rfind(target, 0) != 0 || entry.is_symlink()) {
            std::fprintf(stderr, "extraction escaped: %s\n", entry.path().c_str());
            std::abort();
        }
    }
    return 0;
}
