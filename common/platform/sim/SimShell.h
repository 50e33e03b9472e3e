#pragma once
#include <functional>

#include "platform/Shell.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// Windows paths live in the profile's drives/ folder; the environment is the machine's.
class SimShell : public Shell {
public:
    using EventSink = std::function<void(const std::string&, const std::string&)>;
    SimShell(const MachineProfile& profile, EventSink events, std::string programPath = {})
        : profile_(profile), events_(std::move(events)), programPath_(std::move(programPath)) {}

    std::string ToNativePath(const std::string& path) override;
    std::string DisplayPath(const std::string& path) override { return path; }
    bool ExpandEnvironmentStrings(const std::string& text, std::string* result) override;
    std::string CommonAppDataFolder() override;
    std::string WindowsFolder() override;
    std::string WindowsDrive() override;
    int MessageBox(const std::string& text, const std::string& caption,
                   MessageBoxButtons buttons) override;
    bool CreateShortcut(const std::string& linkPath, const std::string& target,
                        const std::string& description) override;
    std::string ExecutablePath() override;
    bool OpenAddress(const std::string& address) override;
    std::string ModulePath(const void* address) override;
    void* FindHostExport(const char* name) override;
    std::string CurrentDirectory() override;
    std::string TrustedRootsFile() override;
    std::string TrustBundleFile() override;
    bool SetCurrentDirectory(const std::string& path) override;

private:
    const MachineProfile& profile_;
    EventSink events_;
    std::string programPath_;
    int bundleFd_ = -1;  // an anonymous file holding the trust bundle, made once
};

// Joins `parts` below `base`, taking each part in the spelling the folder already has when only
// the case differs (Windows names are case-insensitive, this file system's are not).
std::string ResolveCaseInsensitive(const std::string& base, const std::string& relative);

}  // namespace tw::port::sim
