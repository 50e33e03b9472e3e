/*
 * Declares the Windows implementations of four port interfaces: system facts (OS version, power
 * status, elevation, connectivity, .NET runtime loading, process and thread ids, clock and sleep),
 * the console, named synchronisation and power control. Each class only overrides its base's
 * virtual methods and declares no fields, so whatever state they share lives in their definitions.
 */
#pragma once
// System facts, the console, named synchronisation and power on Windows.
#include "platform/Console.h"
#include "platform/Power.h"
#include "platform/Sync.h"
#include "platform/SystemInfo.h"

namespace tw::port::win32 {

class Win32SystemInfo : public SystemInfo {
public:
    OsVersionInfo OsVersion() override;
    PowerStatus Power() override;
    bool IsElevated() override;
    bool IsInternetConnected() override;
    bool IsDotNetRuntimeLoadable(const std::string& version) override;
    uint32_t ProcessId() override;
    uint32_t ThreadId() override;
    LocalTime Now() override;
    int64_t ToEpochSeconds(const LocalTime& time) override;
    int64_t EpochSecondsNow() override;
    void Sleep(uint32_t milliseconds) override;
};

class Win32Console : public Console {
public:
    bool IsInteractive() override;
    void WaitForKey() override;
    bool SetControlHandler(std::function<bool(ConsoleEvent)> handler) override;
    int ExitStatusBits() override;
};

class Win32Sync : public Sync {
public:
    // Besides the mutex, reports through alreadyExisted whether the name was already taken when it
    // was created.
    std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name,
                                                 bool* alreadyExisted) override;
    std::unique_ptr<NamedMutex> LockFile(const std::string& path) override;
    // Returns a reference rather than an owned object, so the mutex lives beyond the call in
    // storage the implementation keeps.
    std::mutex& ProcessLock(const std::string& name) override;
};

class Win32Power : public Power {
public:
    long RestartNow() override;
    long ScheduleShutdown(const std::string& message, int timeoutSeconds, bool restart,
                          uint32_t reason) override;
    bool SetRestorePoint(const std::string& description) override;
};

}  // namespace tw::port::win32
