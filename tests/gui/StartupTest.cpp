// The start of the window program: its switches, the language and string tables, one instance
// at a time with twcmd, the elevated restart, and the modes that run before the main window.
#include <signal.h>
#include <unistd.h>

#include <QtCore/QRegularExpression>
#include <filesystem>

#include "GuiFixture.h"
#include "WindowHelpers.h"
#include "platform/Platform.h"

namespace {

// Closes the main window as soon as it is shown, noting that it was.
class CloseMainWindow : public QObject {
public:
    // Every 50 ms it searches the top-level widgets for a visible main window that is not busy,
    // notes it and closes it. A test whose start reaches the main window can thus go on, and
    // shown() tells afterwards whether that point was reached.
    CloseMainWindow() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* window = qobject_cast<CTarnwellGUIDlg*>(w);
                // A window still busy is left alone, so it is never closed in the middle of work
                // it started on opening.
                if (window && window->isVisible() && !window->IsBusy()) {
                    shown_ = true;
                    window->close();
                }
            }
        });
        timer_.start();
    }
    bool shown() const { return shown_; }

private:
    QTimer timer_;
    bool shown_ = false;
};

// The printf conversions of a text, in order, and the words the window fills in itself.
QStringList Placeholders(const QString& text) {
    QStringList found;
    // Static, so the expression is compiled once for all texts.
    static const QRegularExpression conversions(R"(%[-0-9.]*[dsifxt])");
    for (auto it = conversions.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found << QString::number(text.count("'name'"));
    return found;
}

}  // namespace

class StartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiMachine> m;

private slots:
    // Each test function gets a fresh machine, destroyed again in cleanup.
    void init() { m = std::make_unique<GuiMachine>(); }
    void cleanup() { m.reset(); }

    // Each expected string has one digit per switch, in the order of the column comment. The rows
    // show the rules. Install and clean-up count only at the very start and with '='; a leading
    // blank, or a blank instead of '=', gives nothing. The web scan counts only as the first
    // argument. Settings and the default schedule count anywhere. Case never matters.
    void switchesAreRecognisedWhereTheyMayStand_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("switches");  // install, cleanup, settings, schedule, web
        QTest::newRow("nothing") << ""
                                 << "00000";
        QTest::newRow("install in capitals") << "/INSTALL=C:\\Temp\\Tarnwell1A2B3C4D"
                                             << "10000";
        QTest::newRow("install after a blank") << " /install=C:\\x"
                                               << "00000";
        QTest::newRow("install without equals") << "/install C:\\x"
                                                << "00000";
        QTest::newRow("clean-up") << "/CleanupInstall=C:\\Temp\\Tarnwell1A2B3C4D"
                                  << "01000";
        QTest::newRow("web scan in mixed case") << "/StartScanWeb"
                                                << "00001";
        QTest::newRow("web scan after another argument") << "/x /startscanweb"
                                                         << "00000";
        QTest::newRow("settings anywhere") << "/foo /SETTINGS"
                                           << "00100";
        QTest::newRow("all three") << "/startscanweb /settings /SetScheduleDefault"
                                   << "00111";
    }
    void switchesAreRecognisedWhereTheyMayStand() {
        QFETCH(QString, arguments);
        QFETCH(QString, switches);
        // Parsed statically, without starting the application.
        CTarnwellGUIApp::Switches s = CTarnwellGUIApp::ParseSwitches(arguments.toStdString());
        QString actual;
        for (bool b :
             {s.install, s.cleanupInstall, s.settings, s.setScheduleDefault, s.startScanWeb})
            actual += b ? '1' : '0';
        QCOMPARE(actual, switches);
    }

    // A name that is not matched exactly, such as "german" or an unknown language, falls back to
    // the English id and English texts.
    void theLanguageNameChoosesTheTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("scan");
        QTest::newRow("German") << "German" << 1031 << "System prüfen";
        QTest::newRow("French") << "French" << 1036 << "Analyser le système";
        QTest::newRow("Italian") << "Italian" << 1040 << "Analizza sistema";
        QTest::newRow("Spanish") << "Spanish" << 3082 << "Analizar sistema";
        QTest::newRow("English") << "English" << 1033 << "Scan system";
        QTest::newRow("case matters") << "german" << 1033 << "Scan system";
        QTest::newRow("unexpected") << "Klingon" << 1033 << "Scan system";
    }
    void theLanguageNameChoosesTheTable() {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, scan);
        QCOMPARE(CStringTable::SetLanguage(name.toStdString()), id);
        QCOMPARE(CStringTable::Text(111), scan);
        // Reset so that later test functions start in English.
        CStringTable::SetLanguage("English");
    }

    // Each other table must hold exactly as many texts as English, each one present and nonempty,
    // with the same placeholders. The size check above 100 keeps an empty or cut-off English load
    // from passing trivially.
    void everyLanguageHasEveryTextWithTheSamePlaceholders() {
        const std::map<int, QString> english = CStringTable::Load(1033);
        QVERIFY(english.size() > 100);
        for (int language : {1031, 1036, 1040, 3082}) {
            const std::map<int, QString> other = CStringTable::Load(language);
            QCOMPARE(other.size(), english.size());
            for (const auto& [id, text] : english) {
                auto it = other.find(id);
                QVERIFY2(it != other.end(),
                         qPrintable(QString("%1 lacks %2").arg(language).arg(id)));
                QVERIFY2(!it->second.isEmpty(), qPrintable(QString::number(id)));
                QVERIFY2(Placeholders(it->second) == Placeholders(text),
                         qPrintable(QString("%1/%2: %3").arg(language).arg(id).arg(it->second)));
            }
        }
    }

    // Texts whose blanks and line ends are easily lost on the way into a file.
    void englishTextsKeepTheirBlanksAndLineEnds() {
        const std::map<int, QString> english = CStringTable::Load(1033);
        QCOMPARE(english.at(155), QString("Serial number: "));
        QCOMPARE(english.at(178), QString("Identified system: "));
        // The blanks before the tab are the ones the information panel shows, as in "Date:     \t"
        // checked in the web window tests.
        QCOMPARE(english.at(126), QString("Date:     \t"));
        QCOMPARE(english.at(127), QString("File:         \t"));
        QCOMPARE(english.at(183), QString("This version of Tarnwell is no longer supported; please "
                                          "update to the latest version and upon completion "
                                          "restart Tarnwell.\n Would you like to download "
                                          "Tarnwell?"));
        QVERIFY(english.at(221).endsWith("on this computer.\n\n"));
    }

    // The child holds the single-instance lock and prints "held" once it has it. InitInstance must
    // then refuse: it shows exactly this box and logs the refusal, and the main window never
    // appears. Closing the child's input ends it, and it must exit with 0.
    void aSecondInstanceBesideTwcmdIsRefused() {
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = m->machine;
        twtest::ChildProcess holder(twtest::BinDir() + "/tw_mutexholder", {}, options);
        QCOMPARE(QString::fromStdString(holder.ReadLine(30)), QString("held"));
        m->Start();
        MessageBoxAnswer answer(QMessageBox::Ok);
        CloseMainWindow closer;
        CTarnwellGUIApp app;
        QVERIFY(!app.InitInstance(""));
        QVERIFY(answer.answered());
        QCOMPARE(answer.text(), QString("An instance of Tarnwell or twcmd is already running!"));
        QVERIFY(!closer.shown());
        QVERIFY(m->Log().find("Instance already running!") != std::string::npos);
        holder.CloseInput();
        QCOMPARE(holder.Wait(), 0);
    }

    // The machine reports a process that is not elevated, and the User Account Control box is
    // answered yes or no. In both rows InitInstance returns false without showing the window, but
    // only "yes" starts the program again.
    void aNonElevatedStartRestartsElevatedWithTheSameArguments_data() {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("accepted") << "yes" << true;
        QTest::newRow("refused") << "no" << false;
    }
    void aNonElevatedStartRestartsElevatedWithTheSameArguments() {
        QFETCH(QString, prompt);
        QFETCH(bool, restarted);
        nlohmann::json doc = m->Json();
        doc["elevated"] = false;
        doc["messageBoxAnswers"]["User Account Control"] = prompt.toStdString();
        m->SetJson(doc);
        m->Start();
        CloseMainWindow closer;
        CTarnwellGUIApp app;
        QVERIFY(!app.InitInstance("/settings \"a b\""));
        QVERIFY(!closer.shown());
        const std::string events = m->Events();
        QVERIFY2(events.find("\tMessageBox\tUser Account Control\t") != std::string::npos,
                 events.c_str());
        // The restart must carry the arguments as given, quotes included, after the program's path
        // in the product folder.
        const std::string started = "\tProcess\t" + m->product + "/Tarnwell /settings \"a b\"\n";
        QCOMPARE(events.find(started) != std::string::npos, restarted);
        long error = 0;
        // The restarted process is found by name. /proc then shows that it runs in the product
        // folder and has TARNWELL_ELEVATED=1 among its NUL-separated variables. Its arguments,
        // also NUL-separated, show that "a b" arrived as one argument without its quotes.
        auto child = tw::port::Platform::Get().processes().OpenByName("Tarnwell", &error);
        QCOMPARE(child != nullptr, restarted);
        if (!child)
            return;
        const std::string proc = "/proc/" + std::to_string(child->Id());
        QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(proc + "/cwd").string()),
                 QString::fromStdString(std::filesystem::canonical(m->product).string()));
        const std::string environment = twtest::ReadFile(proc + "/environ");
        QVERIFY(environment.find(std::string("TARNWELL_ELEVATED=1") + '\0') != std::string::npos);
        std::string cmdline = twtest::ReadFile(proc + "/cmdline");
        QVERIFY2(cmdline.find(std::string("/settings") + '\0' + "a b" + '\0') != std::string::npos,
                 cmdline.c_str());
        // The child is ended and waited for, so it does not outlive the test.
        child->Terminate(1);
        uint32_t code = 0;
        child->Wait(10000, &code);
    }

    // The switch writes a weekly task into the machine's task folder and still lets the main
    // window open, as closer.shown() proves. The log records the start with its command line, the
    // language and the return.
    void theDefaultScheduleIsWrittenBeforeTheWindowOpens() {
        m->Start();
        CloseMainWindow closer;
        CTarnwellGUIApp app;
        QVERIFY(!app.InitInstance("/SetScheduleDefault"));
        QVERIFY(closer.shown());
        const std::string task = twtest::ReadFile(m->machine + "/tasks/Veyra/Tarnwell.xml");
        QVERIFY2(task.find("<ScheduleByWeek>") != std::string::npos, task.c_str());
        const std::string log = m->Log();
        QVERIFY(log.find("Tarnwell.exe started with command line '/SetScheduleDefault'.") !=
                std::string::npos);
        QVERIFY(log.find("Language: English") != std::string::npos);
        QVERIFY(log.find("Tarnwell.exe returned.") != std::string::npos);
    }

    // A stale copy is left in a temporary folder. The switch gives its path in Windows form, which
    // the machine maps under its drives folder. That folder must be gone, and the main window
    // still opens afterwards.
    void theCleanUpOfAnInstallationRunsBeforeTheWindow() {
        const std::string temp = m->machine + "/drives/C/Windows/Temp/Tarnwell1A2B3C4D";
        std::filesystem::create_directories(temp);
        twtest::WriteFile(temp + "/Tarnwell", "old copy");
        m->Start();
        CloseMainWindow closer;
        CTarnwellGUIApp app;
        QVERIFY(!app.InitInstance("/cleanupInstall=C:\\Windows\\Temp\\Tarnwell1A2B3C4D"));
        QVERIFY(!std::filesystem::exists(temp));
        QVERIFY(closer.shown());
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
