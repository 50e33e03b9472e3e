#pragma once
// The demo product, repository and machine of examples/, copied into a fresh folder.
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace twtest {

struct DemoCopy {
    TempDir dir;
    std::string product = MakeProductFolder(
        dir / "product", true, ReadFile(std::string(TW_TEST_SOURCE_DIR) + "/examples/config.ini"));
    std::string repository = dir / "repository";
    std::string machine = dir / "machine";

    DemoCopy() {
        std::filesystem::copy(TW_TEST_DEMO_REPOSITORY, repository,
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(std::string(TW_TEST_SOURCE_DIR) + "/examples/machine", machine,
                              std::filesystem::copy_options::recursive);
    }
};

}  // namespace twtest
