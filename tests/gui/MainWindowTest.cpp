// The main window on the demo machine: what it shows at start, the scan, the tree, the
// selection rules and the info panel.
#include <QtWidgets/QMessageBox>

#include "GuiFixture.h"
#include "LayoutCheck.h"
#include "Picture.h"
#include "WindowHelpers.h"

// Each test function runs on a new demo machine from init and builds its window only through Open,
// which keeps it in the window member so cleanup can destroy it.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiMachine> m;
    std::unique_ptr<CTarnwellGUIDlg> window;

    // Builds and shows a new main window, replacing any earlier one, and waits until it is
    // exposed; qFatal ends the whole run if it never appears, since no later check would mean
    // anything. The reference stays valid until cleanup or the next Open.
    CTarnwellGUIDlg& Open() {
        window = std::make_unique<CTarnwellGUIDlg>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        return *window;
    }

private slots:
    void init() { m = std::make_unique<GuiMachine>(); }
    void cleanup() {
        // The window goes before the machine it was started on.
        window.reset();
        m.reset();
    }

    // Two rows: with a serial number the link text names it and the click opens an address that
    // carries it; with none, the link shows a general address and the click opens another general
    // one.
    void startShowsTheMachineAndItsSupportLink_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("linkText");
        QTest::addColumn<QString>("address");
        QTest::newRow("serial") << "VX7Q012345"
                                << "Serial number: VX7Q012345"
                                << "https://support.veyra.example/crosslink.asp?idnr=VX7Q012345"
                                   "&os=Win10x64&lng=com";
        QTest::newRow("no serial") << ""
                                   << "https://support.veyra.example/"
                                   << "https://support.veyra.example/download/index.asp?lng=com";
    }
    void startShowsTheMachineAndItsSupportLink() {
        QFETCH(QString, serial);
        QFETCH(QString, linkText);
        QFETCH(QString, address);
        // The serial number is written into every instance of both the enclosure and the BIOS
        // classes and saved before Start, so the program reads the row's value whichever of the
        // two it asks.
        nlohmann::json doc = m->Json();
        for (const char* cls : {"Win32_SystemEnclosure", "Win32_BIOS"}) {
            for (auto& instance : doc["wmi"]["root\\cimv2"][cls])
                instance["SerialNumber"] = serial.toStdString();
        }
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QCOMPARE(Control<QLabel>(w, "systemName")->text(), QString("Vantor D4120 (VB-4120)"));
        QLabel* link = Control<QLabel>(w, "supportLink");
        QCOMPARE(link->text(), linkText);
        QVERIFY(link->isVisible());
        // At start only scanning is possible: install and cancel are disabled, the internet box is
        // unchecked and the tree is hidden.
        QVERIFY(Control<QPushButton>(w, "scanButton")->isEnabled());
        QVERIFY(!Control<QPushButton>(w, "installButton")->isEnabled());
        QVERIFY(!Control<QPushButton>(w, "cancelButton")->isEnabled());
        QVERIFY(Control<QCheckBox>(w, "internetCheck")->isVisible());
        QVERIFY(!Control<QCheckBox>(w, "internetCheck")->isChecked());
        QVERIFY(!Tree(w).isVisible());
        QCOMPARE(Control<QLabel>(w, "infoText")->text(), CStringTable::Text(149));

        // The click is checked through the machine's event log; the expected line is searched with
        // its tabs and closing newline, so an address that only begins with the expected one does
        // not match.
        QTest::mouseClick(link, Qt::LeftButton);
        QVERIFY2(
            m->Events().find("\tOpenAddress\t" + address.toStdString() + "\n") != std::string::npos,
            m->Events().c_str());
    }

    void aMachineOfAnotherMakerCannotBeScanned() {
        nlohmann::json doc = m->Json();
        // Both manufacturer entries are changed, so the check cannot pass on either one alone.
        doc["wmi"]["root\\cimv2"]["Win32_BaseBoard"][0]["Manufacturer"] = "Other";
        doc["wmi"]["root\\cimv2"]["Win32_ComputerSystem"][0]["Manufacturer"] = "Other";
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QCOMPARE(StatusText(w), QString("This software is only for systems from Veyra."));
        // The panel does not invite a scan that the disabled button cannot start.
        QCOMPARE(Control<QLabel>(w, "infoText")->text(),
                 QString("This software is only for systems from Veyra."));
        QVERIFY(!Control<QPushButton>(w, "scanButton")->isEnabled());
        QVERIFY(!Control<QLabel>(w, "supportLink")->isVisible());
        QVERIFY(m->Log().find("System is not supported.") != std::string::npos);
    }

    void theScanFillsTheTreeInItsOrderAllChecked() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        // The duration may arrive after ScanAndWait returns, so the test waits for it before
        // comparing the whole status text.
        QTRY_VERIFY(StatusText(w).contains("(Duration: "));
        QVERIFY2(StatusText(w).contains("Analysing the reference files... Finished!\n"
                                        "System check in progress. Please Wait... Finished!\n"
                                        "System check result: 5 driver(s), 2 software, 1 Windows "
                                        "Update(s) (Duration: "),
                 qPrintable(StatusText(w)));
        QVERIFY(Tree(w).isVisible());
        QVERIFY(!Control<QLabel>(w, "infoText")->isVisible());
        // TreeText writes each checked item as [x] and its text, indented two spaces per level, in
        // tree order; all fifteen items are checked after a scan.
        QCOMPARE(TreeText(Tree(w)), QString("[x] Drivers\n"
                                            "  [x] System devices\n"
                                            "    [x] PCI Express Root Port\n"
                                            "    [x] SMBus Controller\n"
                                            "  [x] Display adapters\n"
                                            "    [x] HD Graphics 2500\n"
                                            "  [x] Network adapters\n"
                                            "    [x] Veyra Gigabit Ethernet Connection\n"
                                            "  [x] Universal Serial Bus controllers\n"
                                            "    [x] USB 2.0 Card Reader\n"
                                            "[x] Software\n"
                                            "  [x] Veyra Network Tools\n"
                                            "  [x] Veyra Power Manager\n"
                                            "[x] Windows Updates\n"
                                            "  [x] Security update for code signing\n"));
        QVERIFY(Control<QPushButton>(w, "installButton")->isEnabled());
        QVERIFY(!Control<QPushButton>(w, "cancelButton")->isEnabled());
        QVERIFY(!Control<QWidget>(w, "progress")->isVisible());
    }

    void aMachineWithNothingToDoShowsTheUpToDatePanel() {
        m->Start();
        twtest::RunOptions options;
        // The command-line tool installs on the same demo machine, named through the environment,
        // so the window's scan afterwards finds nothing left to do.
        options.env["TARNWELL_MACHINE"] = m->machine;
        twtest::ProcessResult installed =
            twtest::Run(m->product + "/twcmd", {"/WIN", "/DRV", "/APP"}, options);
        QVERIFY2(installed.exitCode == 0, installed.out.c_str());
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        QVERIFY(!Tree(w).isVisible());
        QLabel* info = Control<QLabel>(w, "infoText");
        QVERIFY(info->isVisible());
        QCOMPARE(info->text(), QString("There were no new updates.\nThe driver configuration of "
                                       "your system is up to date."));
        // Shown, not only visible: the label has the room its two lines need.
        QVERIFY2(twtest::LayoutFaults(&w).isEmpty(),
                 qPrintable(twtest::LayoutFaults(&w).join("\n")));
        QVERIFY(info->height() >= 2 * info->fontMetrics().height());
        QCOMPARE(Control<CPicture>(w, "welcomePicture")->Picture(), 213);
        QVERIFY(!Control<QPushButton>(w, "installButton")->isEnabled());
        QTRY_VERIFY(StatusText(w).contains("0 driver(s), 0 software, 0 Windows Update(s)"));
    }

    // Clicks on check boxes, in order, and the items left unchecked afterwards.
    void selectionRules_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("unchecked");
        QTest::addColumn<bool>("installEnabled");
        // Example: unchecking SMBus Controller clears System devices and Drivers above it, while
        // PCI Express Root Port beside it stays checked.
        QTest::newRow("unchecking a driver clears its category and the root")
            << QStringList{"SMBus Controller"}
            << QStringList{"Drivers", "System devices", "SMBus Controller"} << true;
        QTest::newRow("checking the last unchecked driver checks category and root")
            << QStringList{"SMBus Controller", "SMBus Controller"} << QStringList{} << true;
        // Off, off, on: SMBus Controller is checked again, but PCI Express Root Port is still
        // unchecked, so System devices and Drivers stay unchecked.
        QTest::newRow("a category with another unchecked driver stays unchecked, root too")
            << QStringList{"SMBus Controller", "PCI Express Root Port", "SMBus Controller"}
            << QStringList{"Drivers", "System devices", "PCI Express Root Port"} << true;
        QTest::newRow("unchecking a category clears its drivers and the root")
            << QStringList{"System devices"}
            << QStringList{"Drivers", "System devices", "PCI Express Root Port", "SMBus Controller"}
            << true;
        QTest::newRow("checking a root checks its whole branch")
            << QStringList{"System devices", "Display adapters", "Drivers"} << QStringList{}
            << true;
        // Every item of the demo tree, in tree order.
        const QStringList everything{"Drivers",
                                     "System devices",
                                     "PCI Express Root Port",
                                     "SMBus Controller",
                                     "Display adapters",
                                     "HD Graphics 2500",
                                     "Network adapters",
                                     "Veyra Gigabit Ethernet Connection",
                                     "Universal Serial Bus controllers",
                                     "USB 2.0 Card Reader",
                                     "Software",
                                     "Veyra Network Tools",
                                     "Veyra Power Manager",
                                     "Windows Updates",
                                     "Security update for code signing"};
        // Unchecking the three roots clears all fifteen items, and with nothing chosen the install
        // button is disabled.
        QTest::newRow("nothing checked disables Install Selected")
            << QStringList{"Drivers", "Software", "Windows Updates"} << everything << false;
        QStringList allButOne = everything;
        allButOne.removeOne("Veyra Power Manager");
        // Checking one software package back leaves its category unchecked, since the other
        // package there is not, yet one checked item is enough to enable installing again.
        QTest::newRow("checking one package enables it again")
            << QStringList{"Drivers", "Software", "Windows Updates", "Veyra Power Manager"}
            << allButOne << true;
    }
    void selectionRules() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, unchecked);
        QFETCH(bool, installEnabled);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        for (const QString& click : clicks)
            ClickCheckBox(w, click);
        QStringList actual;
        // QTreeWidgetItemIterator walks the whole tree with parents before children, so the
        // unchecked names come in the same tree order as the data rows.
        for (QTreeWidgetItemIterator it(&Tree(w)); *it; ++it) {
            if ((*it)->checkState(0) != Qt::Checked)
                actual << (*it)->text(0);
        }
        QCOMPARE(actual, unchecked);
        QCOMPARE(Control<QPushButton>(w, "installButton")->isEnabled(), installEnabled);
    }

    void theSpaceKeyTogglesTheSelectedItemAndClicksElsewhereDoNot() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        QTreeWidget& tree = Tree(w);
        QTreeWidgetItem* tools = Item(tree, "Veyra Network Tools");
        // The item is made current and the tree gets the focus, since Space acts on the current
        // item of the focused tree.
        tree.setCurrentItem(tools);
        tree.setFocus();
        // Space toggles the current item and its category follows: with one of its two packages
        // unchecked the category is unchecked, and checking the package again restores both.
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tools->checkState(0), Qt::Unchecked);
        QCOMPARE(Item(tree, "Software")->checkState(0), Qt::Unchecked);
        QTest::keyClick(&tree, Qt::Key_Space);
        QCOMPARE(tools->checkState(0), Qt::Checked);
        QCOMPARE(Item(tree, "Software")->checkState(0), Qt::Checked);
        // A click on the text selects without changing the check box.
        QRect text = tree.visualItemRect(Item(tree, "SMBus Controller"));
        // The click lands on the middle of the item's row, not on its check box, so only the
        // current item changes.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, text.center());
        QCOMPARE(tree.currentItem()->text(0), QString("SMBus Controller"));
        QCOMPARE(tree.currentItem()->checkState(0), Qt::Checked);
    }

    // Each row gives the six panel texts with their exact tabs and spaces; root and category show
    // "-" for the first four and nothing for the id and the device.
    void theInfoPanelShowsThePackageOfEachKind_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("panel");  // manufacturer, version, date, file, id, device
        const QString none = "-";
        QTest::newRow("root") << "Drivers" << QStringList{"Manufacturer: \t-",
                                                          "Version: \t-",
                                                          "Date:     \t-",
                                                          "File:         \t-",
                                                          "",
                                                          ""};
        QTest::newRow("category") << "Display adapters" << QStringList{"Manufacturer: \t-",
                                                                       "Version: \t-",
                                                                       "Date:     \t-",
                                                                       "File:         \t-",
                                                                       "",
                                                                       ""};
        QTest::newRow("driver") << "HD Graphics 2500"
                                << QStringList{"Manufacturer: \tVeyra Graphics",
                                               "Version: \t10.18.10.3345",
                                               "Date:     \t2013-11-11",
                                               "/repository/driver/GRAPHICS_1001050.zip",
                                               "ID:      \t1001050",
                                               "Matching device id:\tPCI\\VEN_8086&DEV_0152"};
        QTest::newRow("software") << "Veyra Power Manager"
                                  << QStringList{
                                         "Manufacturer: \tVeyra",  "Version: \t2.1",
                                         "Date:     \t2015-06-01", "PowerManager_2001010.zip",
                                         "ID:\t\t2001010",         ""};
        QTest::newRow("hotfix")
            << "Security update for code signing"
            << QStringList{"Manufacturer: \tMicrosoft",     "Version: \tKB3033929", "Date:     \t-",
                           "windows10.0-kb3033929-x64.msu", "ID:\t\t3001020",       ""};
    }
    void theInfoPanelShowsThePackageOfEachKind() {
        QFETCH(QString, item);
        QFETCH(QStringList, panel);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        // Another item first, so that the panel has something to reset.
        Tree(w).setCurrentItem(Item(Tree(w), "USB 2.0 Card Reader"));
        Tree(w).setCurrentItem(Item(Tree(w), item));
        QCOMPARE(Control<QLabel>(w, "infoManufacturer")->text(), panel[0]);
        QCOMPARE(Control<QLabel>(w, "infoVersion")->text(), panel[1]);
        QCOMPARE(Control<QLabel>(w, "infoDate")->text(), panel[2]);
        // A path too long for the panel shows its start and its end; the tool tip has it whole.
        QLabel* fileLabel = Control<QLabel>(w, "infoFile");
        // When the label's text is shortened, the tool tip holds the whole text, so that is what
        // is compared; without a tool tip the label text is already whole.
        QString file = fileLabel->toolTip().isEmpty() ? fileLabel->text() : fileLabel->toolTip();
        if (!fileLabel->toolTip().isEmpty()) {
            // A shortened text holds the ellipsis character U+2026 and still ends with the last
            // eight characters of the expected file.
            QVERIFY(fileLabel->text().contains(QChar(0x2026)));
            QVERIFY(fileLabel->text().endsWith(panel[3].right(8)));
        }
        QVERIFY2(file.startsWith("File:         \t") && file.endsWith(panel[3]), qPrintable(file));
        QCOMPARE(Control<QLabel>(w, "infoId")->text(), panel[4]);
        QCOMPARE(Control<QLabel>(w, "infoDeviceId")->text(), panel[5]);
    }

    void theLastOnlineScanOfTheInstalledCopyIsShown() {
        // The registry entry of an installed copy points at the product folder and holds a
        // last-scan value with spaces around it and unpadded fields; it is added before Start so
        // the program sees it.
        m->AddRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Veyra\\Tarnwell]\r\n\"InstallPath\"=\"" +
                       m->product + "\"\r\n\"LastScanDate\"=\" 2016-2-9 8:5:3 \"");
        m->Start();
        QVERIFY(CTarnwell::Instance().IsInstalledRunning());
        CTarnwellGUIDlg& w = Open();
        QLabel* last = Control<QLabel>(w, "lastScan");
        QVERIFY(last->isVisible());
        // The stored value comes out as day, month and year joined by points, and the time with
        // every field padded to two digits.
        QCOMPARE(last->text(), QString("Last online scan: 09.02.2016 08:05:03"));
        QVERIFY(Control<QPushButton>(w, "settingsButton")->isVisible());
        // An installed copy gets a second string-table text below the first, after a blank line.
        QCOMPARE(Control<QLabel>(w, "infoText")->text(),
                 CStringTable::Text(149) + "\n\n" + CStringTable::Text(219));
    }

    // The rule gives state 3 when more than three in ten categories have question marks, else 1: 2
    // of 5 is 0.4, so 3; 3 of 10 is exactly 0.3, so 1; no categories gives 1.
    void theCharacterSetRuleCountsCategoriesWithQuestionMarks_data() {
        QTest::addColumn<int>("marks");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("state");
        QTest::newRow("2 of 5") << 2 << 5 << 3;
        QTest::newRow("3 of 10 is not above three in ten") << 3 << 10 << 1;
        QTest::newRow("4 of 10") << 4 << 10 << 3;
        QTest::newRow("none") << 0 << 5 << 1;
        QTest::newRow("no categories") << 0 << 0 << 1;
        QTest::newRow("1 of 1") << 1 << 1 << 3;
    }
    void theCharacterSetRuleCountsCategoriesWithQuestionMarks() {
        QFETCH(int, marks);
        QFETCH(int, categories);
        QFETCH(int, state);
        QCOMPARE(CTarnwellGUIDlg::QuestionMarkState(marks, categories), state);
    }

    void unreadableClassNamesWarnOnceAfterTheFirstScan() {
        // Two of the four driver categories in "???".
        nlohmann::json doc = m->Json();
        // Two of the four driver categories get a description of only question marks, 2 of 4,
        // which is above three in ten.
        for (auto& device : doc["devices"]) {
            std::string name = device.value("classDescription", "");
            if (name == "Display adapters" || name == "Network adapters")
                device["classDescription"] = "????? ???";
        }
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        {
            // The answer object is set up before the scan that brings the box, and tells
            // afterwards whether a box came and with what text; its block ends before the second
            // scan, which has an answer object of its own.
            MessageBoxAnswer answer(QMessageBox::Ok);
            QVERIFY(ScanAndWait(w));
            QTRY_VERIFY(answer.answered());
            QVERIFY2(answer.text().startsWith("Some characters might be displayed incorrect."),
                     qPrintable(answer.text()));
        }
        // After the warning the state reads 7, and a second scan must leave it at 7 without a new
        // box.
        QCOMPARE(w.QuestionMarkState(), 7);
        MessageBoxAnswer second(QMessageBox::Ok);
        QVERIFY(ScanAndWait(w));
        // The wait gives a second box time to appear before the test concludes that none came.
        QTest::qWait(200);
        QVERIFY(!second.answered());
        QCOMPARE(w.QuestionMarkState(), 7);
    }

    // The engine's messages in the status box: the text appended after a first line.
    void statusMessagesAppearInTheStatusBox_data() {
        QTest::addColumn<int>("message");
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("appended");
        QTest::newRow("connection") << 0 << QStringList{} << "\nInitialising connection...";
        QTest::newRow("finished") << 25 << QStringList{} << " Finished!";
        // The parameters of an install start are a package id, a number and a count: a known id
        // shows the package name, an unknown one shows itself, and no parameters give an empty
        // name and 0 of 0.
        QTest::newRow("software init") << 21 << QStringList{"2001010", "1", "2"}
                                       << "\nInstall 'Veyra Power Manager' (Software 1 of 2)...";
        QTest::newRow("driver init of an unknown package")
            << 24 << QStringList{"4242", "3", "5"} << "\nInstall '4242' (Driver 3 of 5)...";
        QTest::newRow("init without parameters")
            << 21 << QStringList{} << "\nInstall '' (Software 0 of 0)...";
        QTest::newRow("hotfix init") << 27 << QStringList{"3001020", "1", "1"}
                                     << "\nInstallation is starting... Finished!\nInstall "
                                        "'Security update for code signing' (Windows Update 1 "
                                        "of 1)...";
        // The description is put in as it is: a percent sign and a %i in it come out unchanged.
        QTest::newRow("a description with a percent sign")
            << 15 << QStringList{"Tool 100% %i name"}
            << "\nPreparing installation of 'Tool 100% %i name'...";
        QTest::newRow("pre dependency") << 11 << QStringList{"2001010"}
                                        << "\nThe Software relies on the following "
                                           "Installation 'Veyra Power Manager'.";
        QTest::newRow("post dependency unknown")
            << 12 << QStringList{"9999"} << "\nFurther Software found. Installing 'name'.";
        QTest::newRow("hotfix failed")
            << 29 << QStringList{"KB 1"} << "\nError while Installing 'KB 1'.";
        QTest::newRow("unpacking failed") << 17 << QStringList{} << " Error while Unpacking";
        QTest::newRow("install failed") << 26 << QStringList{} << " Error while Installing.";
        // Download progress is not written to the status box, so the text stays as it was.
        QTest::newRow("download messages go elsewhere") << 9 << QStringList{"1", "2"} << "";
    }
    void statusMessagesAppearInTheStatusBox() {
        QFETCH(int, message);
        QFETCH(QStringList, parameters);
        QFETCH(QString, appended);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));  // the packages the texts name
        // A first line is appended so that the appended text can be compared against everything
        // before it.
        w.AppendStatusText("first", true);
        const QString before = StatusText(w);
        std::vector<std::string> params;
        for (const QString& p : parameters)
            params.push_back(p.toStdString());
        // Every row expects true back from the message handler.
        QVERIFY(w.OnTarnwellMessage(static_cast<eStatusMessage>(message), params));
        QCOMPARE(StatusText(w), before + appended);
    }

    // The failure text is built from a message and an error code: an empty message changes the
    // wording, and with no parameters the code shows as -1.
    void aFailedBiosUpdateIsReportedInAMessageBox_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("text");
        QTest::newRow("with text") << QStringList{"Battery too low", "7"}
                                   << "BIOS Update was not successful.\nRomtide returned an "
                                      "error: Battery too low (Error code: 7)";
        QTest::newRow("without text") << QStringList{"", "3"}
                                      << "BIOS Update was not successful.\nRomtide returned an "
                                         "error. Error code: 3.";
        QTest::newRow("without code") << QStringList{}
                                      << "BIOS Update was not successful.\nRomtide returned an "
                                         "error. Error code: -1.";
    }
    void aFailedBiosUpdateIsReportedInAMessageBox() {
        QFETCH(QStringList, parameters);
        QFETCH(QString, text);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        std::vector<std::string> params;
        for (const QString& p : parameters)
            params.push_back(p.toStdString());
        // The answer is set up before the call that shows the box, and afterwards tells whether a
        // box came and what it said.
        MessageBoxAnswer answer(QMessageBox::Ok);
        QVERIFY(w.OnTarnwellMessage(BiosUpdateFailed, params));
        QVERIFY(answer.answered());
        QCOMPARE(answer.text(), text);
    }

    void aNewVersionQuestionAnswersTheEngine_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("result");
        // Yes to the new-version question returns false, which stops the engine's run; No returns
        // true and the run goes on.
        QTest::newRow("yes stops") << int(QMessageBox::Yes) << false;
        QTest::newRow("no goes on") << int(QMessageBox::No) << true;
    }
    void aNewVersionQuestionAnswersTheEngine() {
        QFETCH(int, button);
        QFETCH(bool, result);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        MessageBoxAnswer answer(static_cast<QMessageBox::StandardButton>(button));
        QCOMPARE(w.OnTarnwellMessage(NewTWVersionAvailable, {}), result);
        QCOMPARE(answer.text(), QString("New version of Tarnwell is available.\nWould you like "
                                        "to download the new version of Tarnwell?"));
    }

    // Closing while work runs asks first; Yes cancels, and the window closes when the work has
    // stopped.
    void closingDuringTheWorkAsksAndClosesWhenItHasStopped() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        // The worker is held where a driver installation starts, so the window is busy when the
        // close comes.
        HoldWorkerAt hold(DriverInstallationInit);
        QTest::mouseClick(Control<QPushButton>(w, "installButton"), Qt::LeftButton);
        QTRY_VERIFY(hold.reached());
        QVERIFY(!Tree(w).isEnabled());  // no choices while busy
        MessageBoxAnswer answer(QMessageBox::Yes);
        // The hold is released 300 ms later, so the question can be asked and answered Yes while
        // the work still waits.
        QTimer::singleShot(300, [&] { hold.release(); });
        w.close();
        QTRY_VERIFY(answer.answered());
        QCOMPARE(answer.text(), QString("Tarnwell is still active.\nDo you really want to quit?"));
        // The window closes only once the work has stopped, which may take long, hence the 60 s
        // timeout; exactly one driver installation was started before the cancel took effect.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QTRY_VERIFY(!w.IsBusy());
        QCOMPARE(twtest::Count(m->Events(), "\tDriverInstall\t"), size_t(1));
    }

    // The question does not outlive the work: when the run ends unanswered, it goes, and the
    // window closes as was asked.
    void theQuitQuestionGoesWhenTheWorkEnds() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        HoldWorkerAt hold(DriverInstallationInit);
        // Any reboot dialog that appears during the run is answered with its cancel button, so the
        // run can finish unattended.
        DialogAction reboot("CRebootDialog", [](QDialog* d) { ClickButton(d, "rebootCancel"); });
        QTest::mouseClick(Control<QPushButton>(w, "installButton"), Qt::LeftButton);
        QTRY_VERIFY(hold.reached());
        QString asked;
        // 300 ms after the close, the timer reads the open modal question's text and releases the
        // worker without answering; the run then completes all five drivers and the question goes
        // with it.
        QTimer::singleShot(300, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                asked = box->text();
            hold.release();
        });
        w.close();  // returns when the question has gone
        QCOMPARE(asked, QString("Tarnwell is still active.\nDo you really want to quit?"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QVERIFY(!w.IsBusy());
        QVERIFY(!qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        QCOMPARE(twtest::Count(m->Events(), "\tDriverInstall\t"), size_t(5));
    }

    // Enter in the tree is no click on "Scan system": the choices stay.
    void theEnterKeyInTheTreeKeepsTheChoices() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        ClickCheckBox(w, "Veyra Power Manager");
        const QString before = TreeText(Tree(w));
        Tree(w).setFocus();
        Tree(w).setCurrentItem(Item(Tree(w), "Software"));
        // Both Return and Enter go to the tree's current item; the 200 ms wait gives a scan time
        // to begin, and none does: the tree, the unchecked package and the single result line
        // stay.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(&Tree(w), key);
        QTest::qWait(200);
        QVERIFY(!w.IsBusy());
        QCOMPARE(TreeText(Tree(w)), before);
        QCOMPARE(StatusText(w).count("System check result"), 1);
    }

    // Tab goes through the controls as the eye reads them, and the link shows when it has the
    // focus.
    void theTabKeyFollowsTheReadingOrder() {
        nlohmann::json doc = m->Json();
        // The serial number is set only in the enclosure class, which is enough for the support
        // link to show.
        for (auto& instance : doc["wmi"]["root\\cimv2"]["Win32_SystemEnclosure"])
            instance["SerialNumber"] = "VX7Q012345";
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        QLabel* link = Control<QLabel>(w, "supportLink");
        link->setFocus();
        QTRY_VERIFY(link->hasFocus());
        QVERIFY(link->font().underline());
        QStringList expected{"supportLink", "packageTree", "internetCheck", "scanButton"};
        // The settings button is in the order only when it is shown.
        if (Control<QWidget>(w, "settingsButton")->isVisible())
            expected << "settingsButton";
        expected << "installButton"
                 << "statusBox";
        QStringList order{link->objectName()};
        // Tab goes to whatever has the focus until as many names as expected are collected, so a
        // wrong order fails the comparison and not the loop.
        while (order.size() < expected.size()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, expected);
        // The link drops its underline once the focus has moved on.
        QVERIFY(!link->font().underline());
    }

    // The designed size is the least; what the window grows goes to the tree and the status box.
    void theWindowGrowsWithTheTreeAndTheStatusBox() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        QVERIFY(w.minimumSize().width() > 600 && w.minimumSize().height() > 450);
        QVERIFY(w.height() > w.minimumSize().height());  // a few more status lines at start
        const QSize tree = Tree(w).size();
        QWidget* status = Control<QWidget>(w, "statusBox");
        const QSize box = status->size();
        // The gap below the status box is measured now and must be the same after the resize.
        const int margin = w.height() - status->geometry().bottom();
        w.resize(w.width() + 200, w.height() + 200);
        // All 200 extra pixels of width go to the tree; the 200 of height are shared between tree
        // and status box, each getting some.
        QTRY_COMPARE(Tree(w).width(), tree.width() + 200);
        QCOMPARE(Tree(w).height() + status->height(), tree.height() + box.height() + 200);
        QVERIFY(Tree(w).height() > tree.height() && status->height() > box.height());
        QCOMPARE(w.height() - status->geometry().bottom(), margin);
        QVERIFY2(twtest::LayoutFaults(&w).isEmpty(),
                 qPrintable(twtest::LayoutFaults(&w).join("\n")));
    }
};

// QTEST_MAIN builds the program's main, which runs every private slot as a test, each with its
// _data rows, between init and cleanup.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
