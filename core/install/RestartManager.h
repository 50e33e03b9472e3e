#pragma once
// The rescan entry that brings the GUI back after a restart in the middle of an installation.
#include <string>

class RestartManager {
public:
    static constexpr const char* kRunOnceKey =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    static constexpr const char* kValueName = "TarnwellRescan";

    RestartManager(bool bRescanFromInternet, bool bRegister)
        : m_bRescanFromInternet(bRescanFromInternet), m_bRegister(bRegister) {}

    void Enable();
    static void Disable();

private:
    bool m_bRescanFromInternet;
    bool m_bRegister;
};
