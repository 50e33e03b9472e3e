/*
 * Provides the fuzz targets with a scratch folder, a file writer and a machine profile. The folder
 * is made by mkdtemp on first use and removed by a static destructor when the process ends.
 * UseDesktopProfile writes machine.json there and sets TARNWELL_MACHINE to that folder.
 * LLVMFuzzerInitialize calls it once, before any input.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace twfuzz {

namespace {
struct Scratch {
    std::string path;
    Scratch() {
        // The pattern is a writable array because mkdtemp replaces the Xs in place.
        char pattern[] = "/tmp/twfuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        // Without a folder no target can run, so the process stops.
        if (!made) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = made;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal at exit from throwing.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

const std::string& ScratchDir() {
    // The folder is created on the first call and lives until the process ends.
    static Scratch scratch;
    return scratch.path;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    // Missing parent folders are created first, so callers can name nested paths.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void UseDesktopProfile() {
    const std::string machine = ScratchDir() + "/machine";
    const std::string json = R"({
  "wmi": { "root\\cimv2": {
    "Win32_BaseBoard": [ { "Manufacturer": "Veyra", "Product": "VB-4120" } ],
    "Win32_ComputerSystem": [ { "Manufacturer": "Veyra", "Name": "FUZZ-PC" } ],
    "Win32_OperatingSystem": [ { "Caption": "Windows 10 Pro", "Version": "10.0.19045" } ] } }
})";
    WriteFile(machine + "/machine.json", reinterpret_cast<const uint8_t*>(json.data()),
              json.size());
    ::setenv("TARNWELL_MACHINE", machine.c_str(), 1);
}

}  // namespace twfuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    twfuzz::UseDesktopProfile();
    return 0;
}
