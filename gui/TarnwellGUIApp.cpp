#include "TarnwellGUIApp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtCore/QString>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <memory>

#include "MessageBox.h"
#include "StringTable.h"
#include "TarnwellGUIDlg.h"
#include "Trace.h"
#include "UpdateDialog.h"
#include "engine/ProductKey.h"
#include "engine/Support.h"
#include "engine/Tarnwell.h"
#include "engine/XmlLog.h"
#include "maintenance/TaskScheduler.h"
#include "maintenance/Update.h"
#include "platform/CommandLineText.h"
#include "platform/Platform.h"

namespace {

// The end of the session arrives here as the termination signal; its handler only wakes the
// window's thread through a socket.
int g_sessionEndSocket[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    ssize_t written = ::write(g_sessionEndSocket[0], &byte, 1);
    (void)written;
}

// Forwards termination signals to the main window while it runs; one that comes before ends
// the start-up (closing a message box it shows).
class SessionEndWatch {
public:
    SessionEndWatch() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sessionEndSocket) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(g_sessionEndSocket[1], QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
            char byte;
            if (::read(g_sessionEndSocket[1], &byte, 1) != 1)
                return;
            if (window_) {
                window_->OnSessionEndRequest();
                return;
            }
            ending_ = true;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previous_);
    }
    ~SessionEndWatch() {
        if (!notifier_)
            return;
        ::sigaction(SIGTERM, &previous_, nullptr);
        notifier_.reset();
        ::close(g_sessionEndSocket[0]);
        ::close(g_sessionEndSocket[1]);
        g_sessionEndSocket[0] = g_sessionEndSocket[1] = -1;
    }
    void SetWindow(CTarnwellGUIDlg* window) { window_ = window; }
    bool Ending() const { return ending_; }

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_ {};
    CTarnwellGUIDlg* window_ = nullptr;
    bool ending_ = false;
};

}  // namespace

std::string CTarnwellGUIApp::ArgumentString(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ' ';
        text += tw::port::QuoteArgument(argv[i]);
    }
    return text;
}

bool CTarnwellGUIApp::StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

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

bool CTarnwellGUIApp::InitInstance(const std::string& sArguments) {
    TRACE_RECORD("CTarnwellGUIApp::InitInstance", "BUILD INFORMATION", ::tw::trace::kInfo, "",
                 "NODEBUG; TIME=%s, %s, this=0x%p", __DATE__, __TIME__, static_cast<void*>(this));
    TRACE_FUNCTION("CTarnwellGUIApp::InitInstance");
    CTarnwell& engine = CTarnwell::Instance();
    InitEngine();

    tw::port::Platform& platform = tw::port::Platform::Get();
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
    CStringTable::SetLanguage(language);

    const Switches switches = ParseSwitches(sArguments);
    if (switches.install) {
        CUpdateDialog dialog(CUpdateDialog::ModeInstall, sArguments);
        dialog.exec();
        return false;
    }
    if (switches.cleanupInstall) {
        CUpdate update;
        update.CleanUpInstall(sArguments);
    }

    SessionEndWatch sessionEnd;
    bool existed = false;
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
    if (switches.setScheduleDefault) {
        CTaskScheduler& scheduler = CTaskScheduler::Instance();
        scheduler.SetScheduledEnabled(true);
        scheduler.SetScheduleInterval(ScheduleWeekly);
        scheduler.WriteSchedule();
    }
    dialog->m_bStartScanWeb = switches.startScanWeb;
    if (sessionEnd.Ending())
        return false;
    sessionEnd.SetWindow(dialog.get());
    dialog->exec();
    sessionEnd.SetWindow(nullptr);
    engine.Finalize();
    g_log.Write(XmlLogInformation, "Tarnwell.exe returned.");
    return false;
}
