/*
 * Writes a RunOnce registry value that starts this program once at the next logon, quoted and with
 * /startscanweb when asked. Enable does nothing unless registration was requested, and Disable
 * removes the value.
 */
#include "install/RestartManager.h"

#include "RegKey.h"
#include "Trace.h"
#include "platform/Platform.h"

void RestartManager::Enable() {
    TRACE_FUNCTION("RestartManager::Enable");
    if (!m_bRegister)
        return;
    std::string command = "\"" + tw::port::Platform::Get().shell().ExecutablePath() + "\"";
    if (m_bRescanFromInternet)
        command += " /startscanweb";
    CCRegKey key(kRunOnceKey, tw::win::kKeyRead | tw::win::kKeyWrite);
    if (!key.SetStringValue(kValueName, command)) {
        // The key may not exist yet on a fresh machine.
        if (key.Create())
            key.SetStringValue(kValueName, command);
    }
}

void RestartManager::Disable() {
    TRACE_FUNCTION("RestartManager::Disable");
    CCRegKey key(kRunOnceKey, tw::win::kKeyRead | tw::win::kKeyWrite);
    key.DeleteValue(kValueName);  // failures are ignored
}
