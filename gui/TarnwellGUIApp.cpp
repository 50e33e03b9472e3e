/*
 * Runs the window program's start-up in a fixed order: the engine and XML log first, then
 * elevation (an unelevated run starts an elevated copy of itself and ends), the interface
 * language, the two installation switches, a named mutex that lets one instance run at a time, the
 * rights and system checks, and finally the main window as a modal dialog. SessionEndWatch carries
 * a session end, reported on a thread of the port's own, over to the window's thread. Before the
 * window exists it marks the start-up as ending and closes any open modal box; while the window
 * runs it forwards the request to it.
 */
#include "TarnwellGUIApp.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <memory>

#include "MessageBox.h"
#include "StringTable.h"
#include "TarnwellGUIDlg.h"
#include "Trace.h"
#include "UpdateDialog.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"
#include "platform/SessionEnd.h"
#include "public/ProductKey.h"
#include "public/Support.h"
#include "public/Tarnwell.h"
#include "public/TaskScheduler.h"
#include "public/Update.h"
#include "public/XmlLog.h"

namespace {

// Forwards the end of the session to the main window while it runs; one that comes before
// ends the start-up (closing a message box it shows). The port calls from a thread of its own;
// the work is done on the window's thread.
class SessionEndWatch {
public:
    // The callback only queues the work, with context_ as the receiver, so OnSessionEnd runs on
    // the thread that built the watch. In InitInstance that is the window's thread, and it runs
    // whenever that thread's event loop turns, including inside a message box's exec.
    SessionEndWatch() {
        watch_ = tw::port::SessionEnd::Start([this] {
            QMetaObject::invokeMethod(
                &context_, [this] { OnSessionEnd(); }, Qt::QueuedConnection);
        });
    }
    ~SessionEndWatch() { watch_.reset(); }  // before the context: no call is under way after it
    void SetWindow(CTarnwellGUIDlg* window) { window_ = window; }
    bool Ending() const { return ending_; }

private:
    // With no window yet, closing the active modal widget ends the box that InitInstance is
    // waiting on, and every such box is followed by a return. ending_ stops the window from
    // opening if the end arrives outside a box.
    void OnSessionEnd() {
        if (window_) {
            window_->OnSessionEndRequest();
            return;
        }
        ending_ = true;
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    }

    QObject context_;  // calls queued for it are dropped with it
    std::unique_ptr<tw::port::SessionEnd::Watch> watch_;
    CTarnwellGUIDlg* window_ = nullptr;
    bool ending_ = false;
};

}  // namespace

// Skips argv[0], the program path, and joins each remaining argument after tw::port::QuoteArgument
// with single spaces. For argc of 1 or less the result is empty; for {prog, a, b} it is the quoted
// a, a space, then the quoted b.
std::string CTarnwellGUIApp::ArgumentString(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += tw::port::QuoteArgument(argv[i]);
    }
    return text;
}

// The size test comes first so std::equal never reads past the end of a shorter text. Each
// character is widened to unsigned char before tolower, so bytes above 127 compare without
// undefined behaviour.
bool CTarnwellGUIApp::StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Two switches must open the text and the other three are matched on a lower-cased copy. For
// "/INSTALL=x /Settings" this gives install and settings true; "/startscanweb" counts only at
// position 0, because rfind from 0 finds nothing later.
CTarnwellGUIApp::Switches CTarnwellGUIApp::ParseSwitches(const std::string& sArguments) {
    Switches switches;
    std::string lower = sArguments;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    switches.install = !sArguments.empty() && StartsWithNoCase(sArguments, "/install=");
    switches.cleanupInstall =
        !sArguments.empty() && StartsWithNoCase(sArguments, "/cleanupinstall=");
    switches.settings = lower.find("/settings") != std::string::npos;
    switches.setScheduleDefault = lower.find("/setscheduledefault") != std::string::npos;
    switches.startScanWeb = lower.rfind("/startscanweb", 0) == 0;
    return switches;
}

// Init must come first, because the log's file path, append mode and on/off state are all read
// from the engine it sets up.
void CTarnwellGUIApp::InitEngine() {
    CTarnwell& engine = CTarnwell::Instance();
    engine.Init(ExecutableGui);
    g_log.SetLogFilePath(engine.GetTWGuiLogFilePath());
    g_log.SetOverwrite(!engine.GetTWGuiLogAppend());
    if (engine.GetTWGuiLogEnabled())
        g_log.Enable();
    else
        g_log.Disable();
}

// Returns false on every path, so the caller ends the program whichever branch is taken.
bool CTarnwellGUIApp::InitInstance(const std::string& sArguments) {
    TRACE_RECORD("CTarnwellGUIApp::InitInstance", "BUILD INFORMATION", ::tw::trace::kInfo, "",
                 "NODEBUG; TIME=%s, %s, this=0x%p", __DATE__, __TIME__, static_cast<void*>(this));
    TRACE_FUNCTION("CTarnwellGUIApp::InitInstance");
    CTarnwell& engine = CTarnwell::Instance();
    InitEngine();

    tw::port::Platform& platform = tw::port::Platform::Get();
    // The elevated copy starts from the quoted executable path plus the unchanged argument text,
    // in the same current directory. This unelevated copy ends here in every case.
    if (!CTarnwell::IsElevated()) {
        TRACE_INTERNAL(::tw::trace::kVerbose, "IsElevated returned false.", "%s", "");
        // The elevated copy gets the same arguments and folder; refusing the prompt ends both.
        std::string commandLine = tw::port::QuoteArgument(platform.shell().ExecutablePath());
        if (!sArguments.empty())
            commandLine += " " + sArguments;
        long error = 0;
        platform.processes().StartElevated(commandLine, platform.shell().CurrentDirectory(),
                                           &error);
        return false;
    }
    TRACE_INTERNAL(::tw::trace::kVerbose, "IsElevated returned true.", "%s", "");

    g_log.Write(XmlLogInformation, "Tarnwell.exe started with command line '" + sArguments + "'.");
    const std::string language = CSupport::GetLanguageEx(false);
    g_log.Write(XmlLogInformation, "Language: " + language);
    TRACE_INTERNAL(::tw::trace::kInfo, "GetLanguageEx", "sLang=%s", language.c_str());
    // Must come before any CStringTable::Text call, including the message boxes below, so they
    // show in the chosen language.
    CStringTable::SetLanguage(language);

    const Switches switches = ParseSwitches(sArguments);
    // Install mode shows only the update dialog and never reaches the instance lock or the main
    // window.
    if (switches.install) {
        CUpdateDialog dialog(CUpdateDialog::ModeInstall, sArguments);
        dialog.exec();
        return false;
    }
    // A cleanup does not end the start-up; the normal checks and the window follow it.
    if (switches.cleanupInstall) {
        CUpdate update;
        update.CleanUpInstall(sArguments);
    }

    // Built before the first message box, so a session end during the start-up can close that box.
    SessionEndWatch sessionEnd;
    bool existed = false;
    // The mutex lives in this unique_ptr until InitInstance returns, so it stays held for as long
    // as the main window is open.
    std::unique_ptr<tw::port::NamedMutex> mutex =
        platform.sync().CreateNamedMutex(kSingleInstanceMutex, &existed);
    if (existed || !mutex) {
        // A lock that cannot be taken counts as held: two install runs must never meet.
        ShowMessageBox(nullptr, CStringTable::Text(102), QMessageBox::Warning);
        g_log.Write(XmlLogError, "Instance already running!");
        TRACE_EXCEPTION("Instance already running!", "%s", "");
        return false;
    }
    CTarnwell::RemoveLeftoverRescanEntry();
    if (!CSupport::AdminCheck()) {
        ShowMessageBox(nullptr, CStringTable::Text(103), QMessageBox::Warning);
        g_log.Write(XmlLogError, "Administration rights needed!");
        TRACE_EXCEPTION("Administration rights needed!", "%s", "");
        return false;
    }
    if (!CTarnwell::IsSupportedOSVersion()) {
        ShowMessageBox(nullptr, CStringTable::Text(140), QMessageBox::Warning);
        TRACE_EXCEPTION(CStringTable::TextUtf8(140).c_str(), "%s", "");
        return false;
    }

    auto dialog = std::make_unique<CTarnwellGUIDlg>();
    dialog->m_bOpenSettings = switches.settings;
    // The weekly schedule is written before the window opens, whether or not the window is later
    // shown.
    if (switches.setScheduleDefault) {
        CTaskScheduler& scheduler = CTaskScheduler::Instance();
        scheduler.SetScheduledEnabled(true);
        scheduler.SetScheduleInterval(ScheduleWeekly);
        scheduler.WriteSchedule();
    }
    dialog->m_bStartScanWeb = switches.startScanWeb;
    // A session end that arrived during the checks above stops the start-up before the window is
    // shown.
    if (sessionEnd.Ending())
        return false;
    // The watch only forwards to the window while exec runs. Resetting it to null afterwards sends
    // a later end back to the start-up path, which closes modal widgets instead of touching the
    // closed window.
    sessionEnd.SetWindow(dialog.get());
    dialog->exec();
    sessionEnd.SetWindow(nullptr);
    // The engine is finalized only after the window's exec has returned and its worker is no
    // longer needed.
    engine.Finalize();
    g_log.Write(XmlLogInformation, "Tarnwell.exe returned.");
    return false;
}
