#pragma once
#include <map>
#include <string>

#include "platform/Sync.h"

namespace tw::port::sim {

// Named mutexes are lock files in the profile's mutex/ folder; the system drops the lock when
// the holder dies, so a crashed program never blocks the next one.
class SimSync : public Sync {
public:
    explicit SimSync(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name,
                                                 bool* alreadyExisted) override;
    std::unique_ptr<NamedMutex> LockFile(const std::string& path) override;
    std::mutex& ProcessLock(const std::string& name) override;

private:
    std::string folder_;
    std::mutex locksGuard_;
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace tw::port::sim
