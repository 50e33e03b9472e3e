#pragma once
// The registry of a machine profile, kept in its registry.reg file. The file is read when first
// needed and again whenever another process changed it; every change is written back at once,
// atomically and under the profile lock, so concurrent programs never lose each other's values.
#include <map>
#include <mutex>
#include <string>

#include "platform/Registry.h"
#include "platform/sim/FileUtil.h"
#include "platform/sim/RegStore.h"

namespace tw::port::sim {

class SimRegistry : public Registry {
public:
    SimRegistry(std::string file, std::string lockFile);

    long OpenKey(RegHandle parent, std::string_view subKey, uint32_t sam,
                 RegHandle* result) override;
    long CreateKey(RegHandle parent, std::string_view subKey, uint32_t sam, RegHandle* result,
                   bool* created) override;
    long CloseKey(RegHandle key) override;
    long DuplicateKey(RegHandle key, RegHandle* result) override;
    long DeleteKey(RegHandle parent, std::string_view subKey) override;
    long DeleteTree(RegHandle parent, std::string_view subKey) override;
    long QueryValue(RegHandle key, std::string_view name, uint32_t* type,
                    std::vector<uint8_t>* data) override;
    long SetValue(RegHandle key, std::string_view name, uint32_t type, const uint8_t* data,
                  size_t size) override;
    long DeleteValue(RegHandle key, std::string_view name) override;
    long EnumValue(RegHandle key, uint32_t index, std::string* name, uint32_t* type,
                   std::vector<uint8_t>* data) override;
    long EnumKey(RegHandle key, uint32_t index, std::string* name) override;
    std::string StoreProblem() override;

private:
    struct OpenKeyRecord {
        std::string path;
        uint32_t sam = 0;
    };

    // Resolves a handle to its key path and rights; predefined roots have every right.
    long Resolve(RegHandle key, OpenKeyRecord* record);
    // Resolves the handle and checks that it carries the right.
    long Access(RegHandle key, uint32_t right, OpenKeyRecord* record);
    long Join(RegHandle parent, std::string_view subKey, std::string* path);
    RegHandle NewHandle(std::string path, uint32_t sam);
    // Brings the cached store up to date with the file; false when the file is broken.
    bool Refresh(bool force);
    // Runs `change` on a fresh copy of the store under the profile lock and writes the result.
    template <typename Change>
    long Modify(Change change);

    std::string file_;
    std::string lockFile_;
    std::mutex mutex_;
    RegStore store_;
    FileStamp stamp_;
    bool loaded_ = false;
    std::string problem_;
    std::map<RegHandle, OpenKeyRecord> handles_;
    RegHandle nextHandle_ = 0x1000;
};

}  // namespace tw::port::sim
