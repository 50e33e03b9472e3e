// The platform of this system: a machine profile stands for the PC.
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/Platform.h"
#include "platform/SystemPlatform.h"
#include "platform/sim/FileUtil.h"
#include "platform/sim/MachineProfile.h"
#include "platform/sim/SimConsole.h"
#include "platform/sim/SimDeviceTree.h"
#include "platform/sim/SimDriverInstaller.h"
#include "platform/sim/SimPipes.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimScheduler.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSync.h"
#include "platform/sim/SimWmi.h"

namespace tw::port {
namespace sim {
namespace {

// Answers system queries from the machine profile, and takes process, thread and clock values from
// the host.
class SimSystemInfo : public SystemInfo {
public:
    explicit SimSystemInfo(const MachineProfile& profile) : profile_(profile) {}
    OsVersionInfo OsVersion() override { return profile_.OsVersion(); }
    PowerStatus Power() override { return profile_.Power(); }
    // A process the machine started elevated (after its elevation prompt) carries the mark in
    // its environment, as an elevated token would be inherited by its children.
    bool IsElevated() override {
        const char* mark = std::getenv(kElevatedMark);
        // Either the profile marks the whole machine elevated or the environment mark is exactly
        // "1"; any other value does not count.
        return profile_.Elevated() || (mark && std::string(mark) == "1");
    }
    // The runtimes the machine has are listed in "dotNetRuntimes".
    bool IsDotNetRuntimeLoadable(const std::string& version) override {
        const nlohmann::json& doc = profile_.document();
        auto it = doc.find("dotNetRuntimes");
        if (it == doc.end() || !it->is_array())
            return false;
        for (const auto& item : *it) {
            // The version must equal a listed string exactly, including its case.
            if (item.is_string() && item.get<std::string>() == version)
                return true;
        }
        return false;
    }
    bool IsInternetConnected() override {
        const nlohmann::json& doc = profile_.document();
        auto it = doc.find("internetConnected");
        // The machine counts as connected unless the profile says false; a missing or non-boolean
        // "internetConnected" counts as connected.
        return it == doc.end() || !it->is_boolean() || it->get<bool>();
    }
    uint32_t ProcessId() override { return static_cast<uint32_t>(::getpid()); }
    // SYS_gettid gives the kernel thread ID, which, unlike the process ID, differs for each
    // thread.
    uint32_t ThreadId() override { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

    LocalTime Now() override {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        // Epoch milliseconds modulo 1000 are the milliseconds within the current second; for
        // example, 1700000000123 ms gives 123.
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
        return LocalTime{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         local.tm_sec,
                         static_cast<int>(ms.count())};
    }

    int64_t ToEpochSeconds(const LocalTime& t) override {
        // Times that IsValidLocalTime rejects return -1 before mktime sees them, since mktime
        // would otherwise normalize them (31 February becomes a day in March).
        if (!IsValidLocalTime(t))
            return -1;
        std::tm local{};
        local.tm_year = t.year - 1900;
        local.tm_mon = t.month - 1;
        local.tm_mday = t.day;
        local.tm_hour = t.hour;
        local.tm_min = t.minute;
        local.tm_sec = t.second;
        // A value of -1 lets mktime decide whether daylight saving applies at that local time.
        local.tm_isdst = -1;
        std::time_t seconds = std::mktime(&local);
        // mktime's failure value maps to -1, so a time exactly one second before the epoch also
        // reads as failure.
        return seconds == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(seconds);
    }

    int64_t EpochSecondsNow() override { return static_cast<int64_t>(std::time(nullptr)); }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    const MachineProfile& profile_;
};

// The machine is never really restarted: every request is written to its event record.
class SimPower : public Power {
public:
    explicit SimPower(Platform& platform) : platform_(platform) {}
    long RestartNow() override {
        platform_.RecordEvent("Reboot", "restart now");
        return 0;
    }
    long ScheduleShutdown(const std::string& message, int timeoutSeconds, bool restart,
                          uint32_t reason) override {
        char detail[64];
        // With a timeout of 30 and reason 0x80020003, the detail is
        // "timeout=30\treason=0x80020003\t" followed by the message; a restart is recorded as
        // "Reboot", anything else as "Shutdown".
        std::snprintf(detail, sizeof detail, "timeout=%d\treason=0x%08x\t", timeoutSeconds, reason);
        platform_.RecordEvent(restart ? "Reboot" : "Shutdown", detail + message);
        return 0;
    }
    bool SetRestorePoint(const std::string& description) override {
        platform_.RecordEvent("RestorePoint", description);
        return true;
    }

private:
    Platform& platform_;
};

// Every service shares the one MachineProfile, and those that record events call back into
// RecordEvent. Members are built in declaration order, so profile_ exists before shell_,
// systemInfo_ and the default-initialized services that hold references to it.
class SimPlatform : public Platform {
public:
    // An empty directory means: locate the profile the way the programs do.
    explicit SimPlatform(std::string directory, std::string programPath = {})
        : shell_(
              profile_,
              [this](const std::string& kind, const std::string& detail) {
                  RecordEvent(kind, detail);
              },
              std::move(programPath)),
          systemInfo_(profile_) {
        // shell_ is already built at this point, so its executable path can guide the search;
        // Locate is passed problem_ to report into.
        if (directory.empty()) {
            directory = MachineProfile::Locate(DirectoryOf(shell_.ExecutablePath()), &problem_);
        }
        if (!directory.empty())
            profile_.Load(directory, &problem_);
        // Without a profile the services still answer, with nothing in them; the front ends
        // check Problem() first and stop with it.
        std::string base = directory.empty() ? std::string("/nonexistent-machine") : directory;
        // The file-backed services are created only after the directory is final, because their
        // paths depend on it; until then these pointers are null.
        registry_ = std::make_unique<SimRegistry>(base + "/registry.reg", base + "/.profile.lock");
        sync_ = std::make_unique<SimSync>(base + "/mutex");
        pipes_ = std::make_unique<SimPipes>(base);
        scheduler_ = std::make_unique<SimScheduler>(base);
    }

    Registry& registry() override { return *registry_; }
    SystemInfo& systemInfo() override { return systemInfo_; }
    Sync& sync() override { return *sync_; }
    Shell& shell() override { return shell_; }
    Console& console() override { return console_; }
    Power& power() override { return power_; }
    Wmi& wmi() override { return wmi_; }
    DeviceTree& deviceTree() override { return deviceTree_; }
    Processes& processes() override { return processes_; }
    DriverInstaller& driverInstaller() override { return driverInstaller_; }
    Pipes& pipes() override { return *pipes_; }
    Scheduler& scheduler() override { return *scheduler_; }

    void RecordEvent(const std::string& kind, const std::string& detail) override {
        // Without a loaded profile directory the event is dropped with no error.
        if (profile_.directory().empty())
            return;
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        // Each line holds local time to the second, the process ID, the kind and the detail,
        // separated by tabs and ended by one newline.
        std::string line = std::string(stamp) + "\t" + std::to_string(::getpid()) + "\t" + kind +
                           "\t" + detail + "\n";
        // The lock on .events.lock is held for the whole append, so writers that take the same
        // lock append one at a time.
        FileLock lock(profile_.PathOf(".events.lock"));
        // The log is opened for appending; if it cannot be opened, the event is lost silently.
        if (FILE* f = std::fopen(profile_.PathOf("events.log").c_str(), "ab")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
    }

    // A problem from locating or loading the profile comes first; only without one is the
    // registry's store problem returned.
    std::string Problem() override {
        if (!problem_.empty())
            return problem_;
        return registry_->StoreProblem();
    }

private:
    std::string problem_;
    MachineProfile profile_;
    SimShell shell_;
    SimSystemInfo systemInfo_;
    SimConsole console_;
    SimPower power_{*this};
    SimWmi wmi_{profile_};
    SimDeviceTree deviceTree_{profile_};
    SimProcesses processes_{
        profile_, shell_,
        [this](const std::string& kind, const std::string& detail) { RecordEvent(kind, detail); }};
    SimDriverInstaller driverInstaller_{
        profile_, shell_,
        [this](const std::string& kind, const std::string& detail) { RecordEvent(kind, detail); }};
    // These stay null until the constructor body runs, so no member initializer above may use
    // them.
    std::unique_ptr<SimRegistry> registry_;
    std::unique_ptr<SimSync> sync_;
    std::unique_ptr<SimPipes> pipes_;
    std::unique_ptr<SimScheduler> scheduler_;
};

}  // namespace
}  // namespace sim

Platform& SystemPlatform() {
    // A function-local static built on the first call with an empty directory, so the profile is
    // located from the executable; every later caller gets the same instance.
    static sim::SimPlatform platform{std::string()};
    return platform;
}

std::unique_ptr<Platform> Platform::CreateForProfile(const std::string& directory,
                                                     const std::string& programPath) {
    // Each call makes a separate platform over the given directory; an empty directory locates the
    // profile the way SystemPlatform does.
    return std::make_unique<sim::SimPlatform>(directory, programPath);
}

}  // namespace tw::port
