// The install run of the window: local and web installs that change the machine, the reboot
// question, cancelling the download, the BIOS and nothing-checked checks, the end of the session,
// the proposal to install the product on closing, and the smaller dialogs.
#include <QtWidgets/QComboBox>
#include <QtWidgets/QProgressBar>

#include "DownloadDialog.h"
#include "GuiFixture.h"
#include "RegKey.h"
#include "SmallDialogs.h"
#include "WindowHelpers.h"
#include "public/TaskScheduler.h"

// Window tests of the install run. init gives each test a fresh GuiMachine, and cleanup destroys
// the window before the machine, because the machine's destructor finalizes the engine the window
// works with. The helpers open the main window, scan and install as a user would, waiting with
// event processing so the DialogAction and MessageBoxAnswer timers can answer modal windows
// meanwhile.
class InstallRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiMachine> m;
    // Owned by the test so cleanup can destroy it before the machine.
    std::unique_ptr<CTarnwellGUIDlg> window;

    // Each call replaces any earlier window, destroying it, so a reference returned earlier must
    // not be used afterwards.
    CTarnwellGUIDlg& Open(bool internet = false) {
        window = std::make_unique<CTarnwellGUIDlg>();
        window->show();
        // qFatal aborts the whole test program, since no later step can work without a visible
        // window.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        // Internet mode is switched on by clicking the check box, going through the window's own
        // handler.
        if (internet)
            QTest::mouseClick(Control<QCheckBox>(*window, "internetCheck"), Qt::LeftButton);
        return *window;
    }
    // The answerer must exist before the scan, because every web scan against the served
    // repository opens the custom-URL warning. True only when the scan ended and that warning was
    // answered.
    bool WebScan(CTarnwellGUIDlg& w) {
        MessageBoxAnswer warning(QMessageBox::Ok);
        return ScanAndWait(w) && warning.answered();
    }
    // Clicks "Install Selected" and waits until the run has ended.
    bool InstallAndWait(CTarnwellGUIDlg& w) {
        // A disabled button returns false at once, so the caller's QVERIFY fails instead of
        // waiting out the timeout.
        QPushButton* install = Control<QPushButton>(w, "installButton");
        if (!install->isEnabled())
            return false;
        QTest::mouseClick(install, Qt::LeftButton);
        // Polls IsBusy for up to 120000 ms. qWaitFor keeps processing events, which lets the run's
        // dialogs and boxes be answered while waiting.
        return QTest::qWaitFor([&] { return !w.IsBusy(); }, 120000);
    }
    // Counts occurrences of a marker in the machine's event log; for example, "\tDriverInstall\t"
    // counts driver installs carried out.
    size_t Count(const std::string& what) { return twtest::Count(m->Events(), what); }
    // twservice sending 64 KB every two seconds: a download that lasts.
    void ServeSlowly() {
        // Replaces GuiMachine::Serve with a throttled service. It also starts the engine, so
        // callers go straight to Open.
        m->service = std::make_unique<twtest::ServiceProcess>(
            m->repository, m->dir.path(),
            std::vector<std::string>{"--url-file", m->product + "/TarnwellWebServiceUrls.dat",
                                     "--slow", "2000"});
        // The engine must trust the new service's certificate, or every web call would fail.
        twtest::WriteFile(m->machine + "/trusted-roots.pem",
                          twtest::ReadFile(m->service->certificate()));
        m->Start();
    }
    // Clicks both consent boxes without checking visibility, so it suits only runs where the data
    // consent is asked for; ClickButton aborts if OK is missing.
    static void AgreeToAll(QDialog* d) {
        d->findChild<QCheckBox*>("termsAgreed")->click();
        d->findChild<QCheckBox*>("dataAgreed")->click();
        ClickButton(d, "termsOk");
    }
    // Clicking the three root entries unchecks everything the scan had checked, leaving only the
    // named package.
    void OnlyChecked(CTarnwellGUIDlg& w, const QString& package) {
        for (const char* root : {"Drivers", "Software", "Windows Updates"})
            ClickCheckBox(w, root);
        ClickCheckBox(w, package);
    }

private slots:
    // Runs before each test function; the engine is only started when a test calls Start.
    void init() { m = std::make_unique<GuiMachine>(); }
    // Window first: destroying the machine finalizes the engine and drops the platform the window
    // still uses.
    void cleanup() {
        window.reset();
        m.reset();
    }

    // The DialogAction is created before the install so its timer is already polling when the
    // reboot dialog opens modally.
    void aLocalInstallRunInstallsRescansAndAsksForTheReboot() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        bool remainingShown = true;
        DialogAction reboot("CRebootDialog", [&](QDialog* d) {
            remainingShown = d->findChild<QWidget*>("rebootRemaining")->isVisible();
            ClickButton(d, "rebootCancel");
        });
        // Five drivers plus the other packages make the eight installs counted in the status text.
        QVERIFY(InstallAndWait(w));
        QVERIFY(reboot.done());
        QVERIFY(!remainingShown);
        // Cancelling the reboot dialog postpones the restart, so no reboot event is logged.
        QVERIFY(w.IsRebootPostponed());
        QCOMPARE(Count("\tDriverInstall\t"), size_t(5));
        QVERIFY2(StatusText(w).contains("\nInstallation finished: 8 installed, 0 failed.\n"),
                 qPrintable(StatusText(w)));
        // The Windows update is installed through wusa.exe, which the event log records.
        QVERIFY(m->Events().find("wusa.exe") != std::string::npos);
        QVERIFY(m->Events().find("\tReboot") == std::string::npos);
        // The rescan found nothing left: the up-to-date panel replaces the tree.
        QTRY_VERIFY(!Tree(w).isVisible());
        QCOMPARE(Control<QLabel>(w, "infoText")->text(),
                 QString("There were no new updates.\nThe driver configuration of your system is "
                         "up to date."));
        QVERIFY(Control<QPushButton>(w, "scanButton")->isEnabled());
    }

    void theRunEndsWithWhatWasNotInstalled() {
        // Replacing the package archive with plain text makes exactly that install fail, turning 8
        // of 8 into 7 installed and 1 failed.
        twtest::WriteFile(m->repository + "/software/PowerManager_2001010.zip", "not an archive");
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        DialogAction reboot("CRebootDialog", [](QDialog* d) { ClickButton(d, "rebootCancel"); });
        QVERIFY(InstallAndWait(w));
        QVERIFY2(StatusText(w).contains("\nInstallation finished: 7 installed, 1 failed.\n"
                                        "Not installed: Veyra Power Manager\n"),
                 qPrintable(StatusText(w)));
    }

    // A cancel during the run ends it after the package at hand, whose "Finished!" is still
    // shown, and the restart that the packages before it need is still asked for.
    void aCancelAfterAPackageThatNeedsARestartStillAsksForIt() {
        // With this flag every driver install reports that it needs a restart, so the two drivers
        // finished before the cancel still require one.
        nlohmann::json doc = m->Json();
        doc["driverInstallNeedsReboot"] = true;
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        // Notify is expected to come from the run's thread. The blocking queued call clicks Cancel
        // on the window's thread and waits, so the cancel is in place while the second driver
        // installs.
        struct CancelAtSecondDriver : CTarnwell::CTarnwellMsgCallback {
            CTarnwellGUIDlg* window;
            int drivers = 0;
            bool Notify(eStatusMessage message, const std::vector<std::string>&) override {
                // The second DriverInstallationInit is the second driver; the cancel lets it
                // finish and stops the run before the third.
                if (message == DriverInstallationInit && ++drivers == 2)
                    QMetaObject::invokeMethod(
                        window, [this] { Control<QPushButton>(*window, "cancelButton")->click(); },
                        Qt::BlockingQueuedConnection);
                return true;
            }
        } cancel;
        cancel.window = &w;
        // The callback object lives on this stack frame, so it must be removed from the
        // process-wide engine before the function can return.
        CTarnwell::Instance().AddMsgCallback(&cancel);
        bool asked = false;
        DialogAction reboot("CRebootDialog", [&](QDialog* d) {
            asked = true;
            ClickButton(d, "rebootCancel");
        });
        const bool ended = InstallAndWait(w);
        // Removed before the first QVERIFY, since a failing check returns early and would leave
        // the engine holding a dangling callback.
        CTarnwell::Instance().RemoveMsgCallback(&cancel);
        QVERIFY(ended);
        QVERIFY2(asked, qPrintable(StatusText(w)));
        // Two drivers of five were installed: the cancelled run ended after the one in progress.
        QCOMPARE(Count("\tDriverInstall\t"), size_t(2));
        QVERIFY2(
            StatusText(w).contains("\nCanceling action...\nInstall 'SMBus Controller' (Driver 2 "
                                   "of 5)... Finished!\n"),
            qPrintable(StatusText(w)));
        QVERIFY(w.IsRebootPostponed());
    }

    // Only the Power Manager package is kept checked, so the download and install concern a single
    // archive.
    void aWebInstallRunAsksForTheTermsAndDownloads() {
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = Open(true);
        QVERIFY(WebScan(w));
        OnlyChecked(w, "Veyra Power Manager");
        DialogAction terms("CLicenceDialog", [](QDialog* d) {
            d->findChild<QCheckBox*>("termsAgreed")->click();
            // The data consent box is ticked only when shown, so this handler suits either form of
            // the dialog.
            if (d->findChild<QCheckBox*>("dataAgreed")->isVisible())
                d->findChild<QCheckBox*>("dataAgreed")->click();
            ClickButton(d, "termsOk");
        });
        bool downloadShown = false;
        DialogAction download("CHttpDownloadDlg", [&](QDialog*) { downloadShown = true; });
        MessageBoxAnswer rescanWarning(QMessageBox::Ok);  // the rescan goes to the service too
        QVERIFY(InstallAndWait(w));
        QVERIFY(rescanWarning.answered());
        QVERIFY(terms.done());
        QVERIFY(downloadShown);
        QTRY_VERIFY2(StatusText(w).contains("Start download... Finished!"),
                     qPrintable(StatusText(w)));
        // The package's install writes its entry into the machine's registry file.
        QVERIFY(twtest::ReadFile(m->machine + "/registry.reg").find("PowerManager") !=
                std::string::npos);
        // No driver was checked, so none was installed.
        QCOMPARE(Count("\tDriverInstall\t"), size_t(0));
        // Rebuilt after the rescan: the application is gone, the rest is offered again.
        QTRY_VERIFY(Tree(w).isVisible());
        QVERIFY(Tree(w)
                    .findItems("Veyra Power Manager", Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty());
        QVERIFY(!Tree(w)
                     .findItems("HD Graphics 2500", Qt::MatchExactly | Qt::MatchRecursive)
                     .isEmpty());
    }

    // Cancelling the terms stops the run before any download or process.
    void declinedTermsInstallNothing() {
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = Open(true);
        QVERIFY(WebScan(w));
        DialogAction terms("CLicenceDialog", [](QDialog* d) {
            // With the data consent asked for, the terms alone do not make OK usable.
            d->findChild<QCheckBox*>("termsAgreed")->click();
            // If the data consent is shown, OK must stay disabled with only the terms ticked;
            // finding it enabled aborts the test.
            if (d->findChild<QCheckBox*>("dataAgreed")->isVisible() &&
                d->findChild<QPushButton*>("termsOk")->isEnabled())
                qFatal("OK usable without the data consent");
            ClickButton(d, "termsCancel");
        });
        // InstallAndWait still succeeds: the run ends, having done nothing.
        QVERIFY(InstallAndWait(w));
        QVERIFY(terms.done());
        QTRY_VERIFY(StatusText(w).endsWith(
            "\nThe Installation was not started. The contract has not been agreed to."));
        QCOMPARE(Count("\tProcess\t"), size_t(0));
        // The install button is usable again so the user can retry.
        QVERIFY(Control<QPushButton>(w, "installButton")->isEnabled());
    }

    // The slow service keeps the download running long enough for the dialog to be cancelled
    // mid-transfer.
    void cancelDuringTheDownloadInstallsNothing() {
        ServeSlowly();
        CTarnwellGUIDlg& w = Open(true);
        QVERIFY(WebScan(w));
        DialogAction terms("CLicenceDialog", AgreeToAll);
        DialogAction download("CHttpDownloadDlg", [](QDialog* d) {
            // The 300 ms wait lets the transfer begin before Cancel is pressed.
            QTest::qWait(300);
            ClickButton(d, "downloadCancel");
        });
        // A rescan follows the cancelled download, so its custom-URL warning must be answered too.
        MessageBoxAnswer rescanWarning(QMessageBox::Ok);
        QVERIFY(InstallAndWait(w));
        QVERIFY(rescanWarning.answered());
        QVERIFY(download.done());
        QTRY_VERIFY2(StatusText(w).contains("Start download... Download cancelled by user."),
                     qPrintable(StatusText(w)));
        QCOMPARE(Count("\tDriverInstall\t"), size_t(0));
        QCOMPARE(Count("\tProcess\t"), size_t(0));
        QTRY_VERIFY(Control<QPushButton>(w, "scanButton")->isEnabled());
        // Cancel is disabled once the run and rescan are over, and the package tree stays on view.
        QVERIFY(!Control<QPushButton>(w, "cancelButton")->isEnabled());
        QVERIFY(Tree(w).isVisible());
    }

    // A session end (or a confirmed close) during the download ends the program: no rescan, no
    // box, nothing installed.
    void theEndOfTheSessionDuringTheDownloadEndsTheProgram_data() {
        // One row per way of ending the program during the download.
        QTest::addColumn<bool>("sessionEnd");
        QTest::newRow("session end") << true;
        QTest::newRow("confirmed close") << false;
    }
    void theEndOfTheSessionDuringTheDownloadEndsTheProgram() {
        // true asks the window to end the session; false closes the window and confirms with Yes.
        QFETCH(bool, sessionEnd);
        ServeSlowly();
        CTarnwellGUIDlg& w = Open(true);
        QVERIFY(WebScan(w));
        DialogAction terms("CLicenceDialog", AgreeToAll);
        std::unique_ptr<MessageBoxAnswer> quit;
        DialogAction download("CHttpDownloadDlg", [&](QDialog*) {
            QTest::qWait(300);
            if (sessionEnd) {
                w.OnSessionEndRequest();
            } else {
                // The answerer is made before the close so its timer is running when the
                // confirmation box opens.
                quit = std::make_unique<MessageBoxAnswer>(QMessageBox::Yes);
                // The close is queued so it runs from the event loop after this handler has
                // returned, not inside the download dialog's handler.
                QTimer::singleShot(0, &w, [&] { w.close(); });
            }
        });
        // The button is clicked directly rather than through InstallAndWait, because the window
        // disappears instead of returning to idle.
        QTest::mouseClick(Control<QPushButton>(w, "installButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QTRY_VERIFY(!w.IsBusy());
        QVERIFY(download.done());
        if (quit)
            QVERIFY(quit->answered());
        // One "System check result" means only the scan before the install ran; the run was not
        // followed by a rescan.
        QCOMPARE(StatusText(w).count("System check result"), 1);  // no rescan
        QCOMPARE(Count("\tDriverInstall\t"), size_t(0));
        QCOMPARE(Count("\tProcess\t"), size_t(0));
    }

    // The repository gets a BIOS package for the machine's board, and the WMI BIOS version is set
    // for the scan to compare with it.
    void aBiosUpdateWithBitLockerActiveIsRefused() {
        twtest::WriteFile(
            m->repository + "/bios/VB-4120.xml",
            "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS D4120</Name>"
            "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
            "<Url>@DOWNLOAD@/bios/bios_9001010.zip</Url><Size>1</Size><UpdateOnReboot>false"
            "</UpdateOnReboot><MessageBefore/></BIOSPackage></BIOSPackages>");
        nlohmann::json doc = m->Json();
        doc["wmi"]["root\\cimv2"]["Win32_BIOS"][0]["SMBIOSBIOSVersion"] = "V5.0.0.11 R1.18";
        m->SetJson(doc);
        m->Serve();
        m->Start();
        // The test relies on this machine profile reporting BitLocker as active.
        QVERIFY(CTarnwell::IsBitLockerActive());
        CTarnwellGUIDlg& w = Open(true);
        QVERIFY(WebScan(w));
        {
            // Toggling the BIOS entry opens a box that is answered here. The scope ends this
            // answerer so the next box is answered and its text recorded only by the BitLocker
            // answerer.
            MessageBoxAnswer deselect(QMessageBox::Ok);
            ClickCheckBox(w, "BIOS Update");
            QVERIFY(deselect.answered());
        }
        // Answering the BitLocker box with Ok declines the BIOS update, so nothing is started.
        MessageBoxAnswer bitlocker(QMessageBox::Ok);
        QVERIFY(InstallAndWait(w));
        QVERIFY(bitlocker.answered());
        QVERIFY(bitlocker.text().startsWith("BitLocker Drive Encryption is active.\n"));
        QTRY_VERIFY(StatusText(w).endsWith("\nBIOS Update canceled by user."));
        QCOMPARE(Count("\tProcess\t"), size_t(0));
    }

    void nothingCheckedIsSaidBeforeTheBatteryQuestion() {
        nlohmann::json doc = m->Json();
        // Chassis type and power fields make the engine ask the low-battery question before
        // installing.
        doc["wmi"]["root\\cimv2"]["Win32_SystemEnclosure"][0]["ChassisTypes"] = {10};
        doc["power"] = {{"acLineStatus", 0}, {"batteryFlag", 2}, {"batteryLifePercent", 5}};
        m->SetJson(doc);
        m->Start();
        CTarnwellGUIDlg& w = Open();
        QVERIFY(ScanAndWait(w));
        for (const char* root : {"Drivers", "Software", "Windows Updates"})
            ClickCheckBox(w, root);
        // With nothing checked the button is disabled, so the run is started below through
        // StartInstallThread.
        QVERIFY(!Control<QPushButton>(w, "installButton")->isEnabled());
        {
            // Gone before the battery question below, which it would otherwise race to answer.
            MessageBoxAnswer none(QMessageBox::No);
            w.StartInstallThread();
            QTRY_VERIFY(!w.IsBusy());
            QTRY_VERIFY(StatusText(w).endsWith("\nPlease choose at least one."));
            // The extra 100 ms would let a late box appear and be answered before the check below.
            QTest::qWait(100);
            QVERIFY(!none.answered());
        }
        // With a package checked the battery question comes, and No ends the run.
        ClickCheckBox(w, "Veyra Power Manager");
        MessageBoxAnswer battery(QMessageBox::No);
        QVERIFY(InstallAndWait(w));
        QVERIFY(battery.answered());
        QCOMPARE(battery.text(), QString("The battery capacity is low! Do you really want to "
                                         "start the installation?"));
        QCOMPARE(Count("\tProcess\t"), size_t(0));
    }

    // While the status is StatusInstalling the session end is refused and the window stays open.
    void theEndOfTheSessionIsRefusedOnlyWhileInstalling() {
        m->Start();
        CTarnwellGUIDlg& w = Open();
        CTarnwell::Instance().SetTarnwellStatus(StatusInstalling);
        w.OnSessionEndRequest();
        QVERIFY(w.isVisible());
        CTarnwell::Instance().SetTarnwellStatus(StatusIdle);
        // During a scan: the scan is cancelled and the window closes when it has stopped.
        QTest::mouseClick(Control<QPushButton>(w, "scanButton"), Qt::LeftButton);
        w.OnSessionEndRequest();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 60000);
        QVERIFY(!w.IsBusy());
    }

    void dontAskAgainEndsTheProposal() {
        nlohmann::json doc = m->Json();
        // Only the 2.0 runtime can load, and a setup.exe is placed in the product folder, which
        // leads to the proposal on close.
        doc["dotNetRuntimes"] = {"v2.0.50727"};
        m->SetJson(doc);
        m->AddRegistry(
            "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\NET Framework "
            "Setup\\NDP\\v2.0.50727]\r\n\"Install\"=dword:00000001");
        // A setup.exe that exits 0. The proposal text is expected not to mention a download, and
        // the test expects no process to be run.
        twtest::WriteFile(m->product + "/setup.exe", "#!/bin/sh\nexit 0\n");
        m->Start();
        {
            CTarnwellGUIDlg& w = Open();
            // Starts true so the check below fails if the dialog never ran the handler.
            bool downloadAsked = true;
            DialogAction proposal("CProposeInstalledDlg", [&](QDialog* d) {
                downloadAsked = d->findChild<QLabel*>("proposalText")->text().contains("download");
                d->findChild<QCheckBox*>("dontAskAgain")->click();
                ClickButton(d, "proposalNo");
            });
            // Closing the window opens the proposal; the block ends w's use because Open below
            // replaces the window.
            w.close();
            QVERIFY(proposal.done());
            QVERIFY(!downloadAsked);
        }
        // Starts at 1, so reading 0 shows the value really was written by "Don't ask again".
        uint32_t value = 1;
        CCRegKey key("HKEY_CURRENT_USER\\SOFTWARE\\Veyra\\Tarnwell", tw::win::kKeyRead);
        QVERIFY(key.QueryDWORDValue("ProposeInstalled", &value));
        QCOMPARE(value, 0u);
        CTarnwellGUIDlg& again = Open();
        DialogAction proposal("CProposeInstalledDlg", [](QDialog* d) { d->reject(); });
        again.close();
        // Gives a proposal 200 ms to appear; the stored 0 must keep it away.
        QTest::qWait(200);
        QVERIFY(!proposal.done());
        // The proposal was declined both times, so setup.exe never ran.
        QCOMPARE(Count("\tProcess\t"), size_t(0));
    }

    void dontAskAgainCountsHoweverTheProposalEnds_data() {
        // Each row ends the proposal differently: No, Escape, or the title bar close.
        QTest::addColumn<QString>("how");
        QTest::newRow("No") << "no";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("title bar") << "close";
    }
    void dontAskAgainCountsHoweverTheProposalEnds() {
        QFETCH(QString, how);
        m->Start();
        CProposeInstalledDlg dialog(false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.findChild<QCheckBox*>("dontAskAgain")->click();
        if (how == "no")
            ClickButton(&dialog, "proposalNo");
        else if (how == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
        // Every way ends as Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The check box state is kept whichever way the dialog ended.
        QVERIFY(dialog.m_bDontAskAgain);
    }

    void theScheduleDialogShowsAndChangesTheTask() {
        m->Start();
        CTaskScheduler::Instance().SetScheduledEnabled(true);
        CTaskScheduler::Instance().SetScheduleInterval(ScheduleMonthly);
        // Writing an enabled monthly schedule creates the task file read by the dialog.
        CTaskScheduler::Instance().WriteSchedule();
        const std::string task = m->machine + "/tasks/Veyra/Tarnwell.xml";
        QVERIFY(twtest::Exists(task));
        CScheduleDlg dialog;
        auto* enabled = dialog.findChild<QComboBox*>("scheduleEnabled");
        auto* interval = dialog.findChild<QComboBox*>("scheduleInterval");
        QCOMPARE(enabled->currentText(), QString("Regular search for updates (recommended)"));
        QCOMPARE(interval->currentText(), QString("Monthly"));
        QVERIFY(interval->isEnabled());
        // The second entry disables the schedule, which greys out the interval.
        enabled->setCurrentIndex(1);
        QVERIFY(!interval->isEnabled());
        dialog.accept();
        // Accepting a disabled schedule deletes the task file.
        QVERIFY(!twtest::Exists(task));
    }

    void theDownloadDialogFollowsTheDownload() {
        m->Start();
        CHttpDownloadDlg dialog;
        dialog.OnTarnwellMessage(Download_Init, {});
        // File 2 of 50000 bytes; the progress bar's maximum of 50 shows the size counted in
        // thousands of bytes.
        dialog.OnTarnwellMessage(Download_File_Init, {"2", "50000", "GRAPHICS_1001050.zip"});
        // Rate 12.5, 3725 seconds left, 25000 bytes done. 3725 s = 1 h 2 min 5 s, shown as
        // 01:02:05, and 25000 bytes give a bar value of 25.
        dialog.OnTarnwellMessage(Download_File_Progress, {"12.5", "3725", "25000", "75000", "x"});
        QTRY_COMPARE(dialog.findChild<QLabel*>("timeLeft")->text(),
                     QString("Estimated time left: 01:02:05"));
        // Download_Init carried no file count, so the total shows 0.
        QCOMPARE(dialog.findChild<QLabel*>("fileText")->text(),
                 QString("Downloading file 2 of 0."));
        QCOMPARE(dialog.findChild<QLabel*>("rate")->text(), QString("Transfer rate: 12.50 KB/sec"));
        QCOMPARE(dialog.findChild<QLabel*>("fileName")->text(), QString("GRAPHICS_1001050.zip"));
        QCOMPARE(dialog.findChild<QProgressBar*>("fileProgress")->maximum(), 50);
        QCOMPARE(dialog.findChild<QProgressBar*>("fileProgress")->value(), 25);
    }
};

// QTEST_MAIN creates the QApplication and runs the slots in order. The .moc include is needed
// because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(InstallRunTest)
#include "InstallRunTest.moc"
