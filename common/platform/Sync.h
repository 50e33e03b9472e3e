#pragma once
// Named synchronisation objects that outlive no process: the single-instance mutex.
#include <memory>
#include <mutex>
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

// A held named mutex; dropping it releases the name.
class TW_PORT_API NamedMutex {
public:
    virtual ~NamedMutex() = default;
};

class TW_PORT_API Sync {
public:
    virtual ~Sync() = default;
    // Creates (or joins) the named mutex. `alreadyExisted` is true when another process holds
    // it, which is what the front ends test for a second instance; null when it could be
    // neither created nor joined (the front ends then refuse to run: they fail closed).
    virtual std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name,
                                                         bool* alreadyExisted) = 0;
    // Locks a file against other processes until the handle is dropped (creating the file when
    // it is missing); null when the file cannot be locked.
    virtual std::unique_ptr<NamedMutex> LockFile(const std::string& path) = 0;
    // A lock that every module of this process shares under one name (each module carries its
    // own copy of the support library, so its own statics would not do).
    virtual std::mutex& ProcessLock(const std::string& name) = 0;
};

}  // namespace tw::port
