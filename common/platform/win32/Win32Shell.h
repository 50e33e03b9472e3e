#pragma once
// Paths, known folders, the running module and the person at the machine on Windows. Paths
// leave the port with '/' between their parts, the form the engine's path code joins and
// splits on both platforms; the system takes both separators.
#include "platform/Shell.h"

namespace tw::port::win32 {

class Win32Shell : public Shell {
public:
    std::string ToNativePath(const std::string& path) override;
    std::string DisplayPath(const std::string& path) override;
    bool ExpandEnvironmentStrings(const std::string& text, std::string* result) override;
    std::string CommonAppDataFolder() override;
    std::string WindowsFolder() override;
    std::string WindowsDrive() override;
    int MessageBox(const std::string& text, const std::string& caption,
                   MessageBoxButtons buttons) override;
    std::string ExecutablePath() override;
    std::string ModulePath(const void* address) override;
    bool OpenAddress(const std::string& address) override;
    void* FindHostExport(const char* name) override;
    std::string CurrentDirectory() override;
    std::string TrustedRootsFile() override;
    std::string TrustBundleFile() override;
    bool SetCurrentDirectory(const std::string& path) override;
    bool CreateShortcut(const std::string& linkPath, const std::string& target,
                        const std::string& description) override;
};

}  // namespace tw::port::win32
