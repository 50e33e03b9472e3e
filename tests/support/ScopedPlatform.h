#pragma once
// Makes a machine profile the process's platform for one test and puts the previous one back.
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace twtest {

class ScopedPlatform {
public:
    // `programPath`, when given, stands for the running program's path.
    explicit ScopedPlatform(const std::string& profile, const std::string& programPath = {})
        : platform_(tw::port::Platform::CreateForProfile(profile, programPath)),
          previous_(tw::port::Platform::Replace(platform_.get())) {}
    ~ScopedPlatform() { tw::port::Platform::Replace(previous_); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
    tw::port::Platform& operator*() { return *platform_; }
    tw::port::Platform* operator->() { return platform_.get(); }

private:
    std::unique_ptr<tw::port::Platform> platform_;
    tw::port::Platform* previous_;
};

}  // namespace twtest
