#pragma once
// The client of the helper program: starts it on first use and sends it requests over its pipe.
#include <memory>
#include <string>

class CTarnwellConfig;
namespace tw::port {
class Process;
}

class TarnwellCore64 {
public:
    // The process's one instance; asking for it marks the helper as possibly running.
    static TarnwellCore64& Instance();
    // Whether the instance was ever asked for (the engine's Finalize then stops the helper).
    static bool WasUsed();
    // The settings that name the helper and the INF installer; none before the engine starts.
    static void Configure(const CTarnwellConfig* config);

    bool StartTarnwellCore64Process();
    // Sends one command line and takes the reply; false when no reply came.
    bool CallTarnwellCore64NamedPipe(const std::string& commandLine, std::string* reply);
    // The readable name of a device setup class, or the GUID text itself.
    std::string GetDeviceClassNameFromGuid(const std::string& guid);
    // Installs an INF file through "infinst64.exe" when present, else through the helper.
    bool InstallInf(const std::string& infPath, const std::string& hardwareId,
                    bool* rebootRequired);
    void Exit();

    ~TarnwellCore64();

private:
    TarnwellCore64() = default;

    static const CTarnwellConfig* s_pConfig;
    bool m_bTarnwellCore64Started = false;
    std::unique_ptr<tw::port::Process> m_process;
};
