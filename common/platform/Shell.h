#pragma once
// Paths and folders: where outside (Windows) paths live on this machine, environment
// expansion, known folders, the running module.
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

// Buttons and answers of a message box, with the system's numbers.
enum class MessageBoxButtons { Ok = 0, OkCancel = 1, YesNoCancel = 3, YesNo = 4 };
enum MessageBoxAnswer { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

class TW_PORT_API Shell {
public:
    virtual ~Shell() = default;

    // Turns a path from outside data into a native one: "X:\a\b" into the machine's drive X,
    // "a\b" into "a/b". A native path comes back unchanged.
    virtual std::string ToNativePath(const std::string& path) = 0;
    // A path as the system shows it to people, in its own separators (for logs and messages).
    virtual std::string DisplayPath(const std::string& path) = 0;
    // Expands %VAR% references the way the system does; unknown variables stay as written.
    // Returns false when the expansion failed (the text then comes back unchanged).
    virtual bool ExpandEnvironmentStrings(const std::string& text, std::string* result) = 0;
    // The common application-data folder (native).
    virtual std::string CommonAppDataFolder() = 0;
    // The Windows folder (native) and its drive as the system names it ("C:\").
    virtual std::string WindowsFolder() = 0;
    virtual std::string WindowsDrive() = 0;

    // Asks the person at the machine; an unattended machine answers with its set answer for the
    // caption, else the first button.
    virtual int MessageBox(const std::string& text, const std::string& caption,
                           MessageBoxButtons buttons) = 0;

    // Full native path of the running program, and of the module holding `address`.
    virtual std::string ExecutablePath() = 0;
    virtual std::string ModulePath(const void* address) = 0;
    // Opens a web address with the default browser; false when the system could not.
    virtual bool OpenAddress(const std::string& address) = 0;
    // The address of a symbol the program that started the process exports, or null.
    virtual void* FindHostExport(const char* name) = 0;
    virtual std::string CurrentDirectory() = 0;
    // The certificates (PEM) this machine trusts for TLS besides the system's store; empty when
    // there are none.
    virtual std::string TrustedRootsFile() = 0;
    // One file with every certificate this machine trusts: the system's store and the above.
    virtual std::string TrustBundleFile() = 0;
    virtual bool SetCurrentDirectory(const std::string& path) = 0;
    // Writes a shortcut at `linkPath` (native) to the program `target` (native).
    virtual bool CreateShortcut(const std::string& linkPath, const std::string& target,
                                const std::string& description) = 0;
};

}  // namespace tw::port
