// The main window in web mode against twservice: the BIOS branch and its questions, the
// service's answers, the reuse of the catalog and cancelling.
#include <QtGui/QTextBlock>
#include <atomic>
#include <chrono>
#include <thread>

#include "GuiFixture.h"
#include "UpdateDialog.h"
#include "WindowHelpers.h"

namespace {
// The service's list of one BIOS package. Its major and minor version and its size reappear in the
// information panel as "1 20" and the formatted 2500000 bytes.
const char* const kBiosOffer =
    "<BIOSPackages><BIOSPackage><PackageID>9001010</PackageID><Name>BIOS D4120</Name>"
    "<VersionMajor>1</VersionMajor><VersionMinor>20</VersionMinor><Date>20160131</Date>"
    "<Url>@DOWNLOAD@/bios/bios_9001010.zip</Url><Size>2500000</Size><UpdateOnReboot>false"
    "</UpdateOnReboot><MessageBefore/></BIOSPackage></BIOSPackages>";
}  // namespace

class WebWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiMachine> m;
    // Held as a member so that cleanup can destroy the window before the machine it runs against.
    std::unique_ptr<CTarnwellGUIDlg> window;

    // The machine reports a BIOS the service has a newer one for.
    void OfferBios() {
        // Every caller runs this before Serve and Start. It writes the offer into the repository
        // and sets the BIOS version string that the machine's WMI reports.
        twtest::WriteFile(m->repository + "/bios/VB-4120.xml", kBiosOffer);
        nlohmann::json doc = m->Json();
        doc["wmi"]["root\\cimv2"]["Win32_BIOS"][0]["SMBIOSBIOSVersion"] = "V5.0.0.11 R1.18";
        m->SetJson(doc);
    }
    // Builds a fresh window and stops the whole run with qFatal if it is not exposed or has no
    // visible internet box. It then clicks the box once to put the window into web mode, the click
    // that aFailedWebScanSaysWhyTheTreeIsEmpty repeats to go back to local.
    CTarnwellGUIDlg& OpenForWeb() {
        window = std::make_unique<CTarnwellGUIDlg>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        QCheckBox* internet = Control<QCheckBox>(*window, "internetCheck");
        if (!internet->isVisible())
            qFatal("no internet box");
        QTest::mouseClick(internet, Qt::LeftButton);
        return *window;
    }
    // A scan in web mode: the warning about the service's addresses is answered first.
    bool WebScan(CTarnwellGUIDlg& w) {
        MessageBoxAnswer warning(QMessageBox::Ok);
        bool ended = ScanAndWait(w);
        // True only if the scan ended and the first box asked was the warning about the service's
        // addresses.
        return ended && warning.answered() && warning.text().startsWith(kCustomUrlWarning);
    }
    // Collects the text of each checked item, depth first in tree order, so comparing two lists
    // also checks their order.
    QStringList Checked(QTreeWidget& tree) {
        QStringList checked;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            if ((*it)->checkState(0) == Qt::Checked)
                checked << (*it)->text(0);
        }
        return checked;
    }

private slots:
    void init() { m = std::make_unique<GuiMachine>(); }
    // The window goes first, while the machine it uses still exists.
    void cleanup() {
        window.reset();
        m.reset();
    }

    // After the scan, BIOS Update is the fourth and last top-level group, unchecked together with
    // its single package. Install stays enabled because the other groups are still checked. The
    // panel shows the version as major and minor with a blank, no file for the BIOS, and its size
    // formatted by FormatFileSize.
    void theBiosUpdateComesLastAndUnchecked() {
        OfferBios();
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        QVERIFY(WebScan(w));
        QTRY_VERIFY(StatusText(w).contains("Windows Update(s), 1 BIOS Update(s) (Duration: "));
        QVERIFY2(StatusText(w).contains("Identified system: "), qPrintable(StatusText(w)));
        QTreeWidget& tree = Tree(w);
        QCOMPARE(tree.topLevelItemCount(), 4);
        QCOMPARE(tree.topLevelItem(3)->text(0), QString("BIOS Update"));
        QCOMPARE(tree.topLevelItem(3)->checkState(0), Qt::Unchecked);
        QCOMPARE(tree.topLevelItem(3)->childCount(), 1);
        QCOMPARE(tree.topLevelItem(3)->child(0)->checkState(0), Qt::Unchecked);
        QVERIFY(Control<QPushButton>(w, "installButton")->isEnabled());

        tree.setCurrentItem(tree.topLevelItem(3)->child(0));
        QCOMPARE(Control<QLabel>(w, "infoManufacturer")->text(), QString("Manufacturer: \tVeyra"));
        QCOMPARE(Control<QLabel>(w, "infoVersion")->text(), QString("Version: \t1 20"));
        QVERIFY(Control<QLabel>(w, "infoDate")->text().startsWith("Date:     \t"));
        QCOMPARE(Control<QLabel>(w, "infoFile")->text(), QString());
        QCOMPARE(Control<QLabel>(w, "infoId")->text(),
                 "Filesize:\t" + QString::fromStdString(CSupport::FormatFileSize(2500000)));
        // The file name of a web package is the last part of its address.
        tree.setCurrentItem(Item(tree, "HD Graphics 2500"));
        QCOMPARE(Control<QLabel>(w, "infoFile")->text(),
                 QString("File:         \tGRAPHICS_1001050.zip"));
    }

    // The steps, in order. Checking the BIOS asks first: Cancel keeps every check, and Ok leaves
    // only the BIOS group and package. Checking a driver then asks about the BIOS: Cancel keeps
    // the BIOS, and Ok swaps it for the driver and its group. Last, with the driver unchecked
    // again, nothing else is checked and the BIOS is taken silently.
    void checkingTheBiosAsksToDeselectTheRest() {
        OfferBios();
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        QVERIFY(WebScan(w));
        QTreeWidget& tree = Tree(w);
        const QString bios = tree.topLevelItem(3)->child(0)->text(0);
        const QStringList everything = Checked(tree);
        {
            MessageBoxAnswer answer(QMessageBox::Cancel);
            ClickCheckBox(w, bios);
            QVERIFY(answer.answered());
            QCOMPARE(answer.text(), QString("BIOS Update must be installed separately. If you "
                                            "continue, drivers and applications will be "
                                            "deselected."));
            QCOMPARE(Checked(tree), everything);
        }
        {
            MessageBoxAnswer answer(QMessageBox::Ok);
            ClickCheckBox(w, bios);
            QVERIFY(answer.answered());
            QCOMPARE(Checked(tree), (QStringList{"BIOS Update", bios}));
            QVERIFY(Control<QPushButton>(w, "installButton")->isEnabled());
        }
        {
            MessageBoxAnswer answer(QMessageBox::Cancel);
            ClickCheckBox(w, "HD Graphics 2500");
            QVERIFY(answer.answered());
            QCOMPARE(answer.text(), QString("BIOS Update must be installed separately. If you "
                                            "continue, BIOS Update will be deselected."));
            QCOMPARE(Checked(tree), (QStringList{"BIOS Update", bios}));
        }
        {
            MessageBoxAnswer answer(QMessageBox::Ok);
            ClickCheckBox(w, "HD Graphics 2500");
            QVERIFY(answer.answered());
            QCOMPARE(Checked(tree), (QStringList{"Display adapters", "HD Graphics 2500"}));
        }
        {
            // Nothing else checked: the BIOS is taken without a question.
            ClickCheckBox(w, "HD Graphics 2500");
            // Built after the driver's uncheck, so it can only be asked by the BIOS click; the 100
            // ms wait gives such a box time to appear.
            MessageBoxAnswer none(QMessageBox::Cancel);
            ClickCheckBox(w, bios);
            QTest::qWait(100);
            QVERIFY(!none.answered());
            QCOMPARE(Checked(tree), (QStringList{"BIOS Update", bios}));
        }
    }

    // The twcmd run with /WIN /DRV /APP must exit with 0 before the window starts. The web scan
    // then leaves only the BIOS group, nothing checked, and Install disabled, since a BIOS alone
    // is never checked by default.
    void onlyABiosUpdateLeavesInstallDisabled() {
        OfferBios();
        twtest::RunOptions options;
        options.env["TARNWELL_MACHINE"] = m->machine;
        twtest::ProcessResult installed =
            twtest::Run(m->product + "/twcmd", {"/WIN", "/DRV", "/APP"}, options);
        QVERIFY2(installed.exitCode == 0, installed.out.c_str());
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        QVERIFY(WebScan(w));
        QVERIFY(Tree(w).isVisible());
        QCOMPARE(Tree(w).topLevelItemCount(), 1);
        QCOMPARE(Tree(w).topLevelItem(0)->text(0), QString("BIOS Update"));
        QCOMPARE(Checked(Tree(w)), QStringList{});
        QVERIFY(!Control<QPushButton>(w, "installButton")->isEnabled());
    }

    // The first scan loads the catalog. With the service stopped, the second scan still reaches
    // its result from the loaded catalog, so the result line appears twice and no connection error
    // does.
    void aSecondInternetScanReusesTheCatalog() {
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        QVERIFY(WebScan(w));
        QVERIFY(w.IsInternetCatalogLoaded());
        m->service.reset();  // the service is gone now
        QVERIFY(WebScan(w));
        QTRY_COMPARE(StatusText(w).count("System check result: 5 driver(s)"), 2);
        QVERIFY2(!StatusText(w).contains("Connection error"), qPrintable(StatusText(w)));
    }

    // The service's answers that end a scan: status text, message box and its answer.
    void theServicesRefusalsEndTheScan_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("answer");
        QTest::newRow("disabled") << QStringList{"--disabled"}
                                  << "\nService currently unavailable. Please retry later."
                                  << "Service currently unavailable. Please retry later."
                                  << "" << int(QMessageBox::Ok);
        QTest::newRow("download denied")
            << QStringList{"--download-denied"} << "\nDownload denied due to Legal Requirements."
            << "Download denied due to Legal Requirements."
            << "" << int(QMessageBox::Ok);
        QTest::newRow("system not supported opens the support page")
            << QStringList{"--exception", "SystemOperatingSystemNotFound"}
            << "The operating system is not supported on this system model by Tarnwell Web "
               "Service. Would you like to connect to the support page?"
            << "The operating system is not supported on this system model by Tarnwell Web "
               "Service. Would you like to connect to the support page?"
            << "\tOpenAddress\thttps://support.veyra.example/crosslink.asp?idnr=VX7Q012345"
            << int(QMessageBox::Yes);
        QTest::newRow("a blocked version not downloaded")
            << QStringList{"--version-blocked"}
            << "\nPlease close Tarnwell and download the new version."
            << "This version of Tarnwell is no longer supported; please update to the latest "
               "version and upon completion restart Tarnwell.\n Would you like to download "
               "Tarnwell?"
            << "" << int(QMessageBox::No);
    }
    void theServicesRefusalsEndTheScan() {
        QFETCH(QStringList, options);
        QFETCH(QString, status);
        QFETCH(QString, box);
        QFETCH(QString, event);
        QFETCH(int, answer);
        // The service is started here with the row's switches instead of through Serve. Its
        // certificate becomes the machine's trusted roots so the window's connection accepts it.
        std::vector<std::string> args{"--url-file", m->product + "/TarnwellWebServiceUrls.dat"};
        for (const QString& o : options)
            args.push_back(o.toStdString());
        m->service = std::make_unique<twtest::ServiceProcess>(m->repository, m->dir.path(), args);
        twtest::WriteFile(m->machine + "/trusted-roots.pem",
                          twtest::ReadFile(m->service->certificate()));
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        // Answers in order: Ok to the address warning, then the row's answer to the refusal box.
        // text() is the last box asked.
        MessageBoxAnswer answers(
            {QMessageBox::Ok, static_cast<QMessageBox::StandardButton>(answer)});
        QVERIFY(ScanAndWait(w));
        QTRY_VERIFY(answers.answered());
        QVERIFY(answers.texts()[0].startsWith(kCustomUrlWarning));
        QCOMPARE(answers.text(), box);
        QTRY_VERIFY2(StatusText(w).contains(status), qPrintable(StatusText(w)));
        // A refused scan gives no result line and leaves the tree hidden.
        QVERIFY(!StatusText(w).contains("System check result"));
        QVERIFY(!Tree(w).isVisible());
        if (!event.isEmpty())
            QVERIFY2(m->Events().find(event.toStdString()) != std::string::npos,
                     m->Events().c_str());
    }

    // The version answer leads to the update window, whose download reports from its own thread
    // while the relay waits for it: the window must stay free for that (and for the questions).
    void aBlockedVersionIsFetchedThroughTheUpdateWindow() {
        // 200000 bytes of 'x', so the update window downloads the file and then fails to extract
        // it.
        std::filesystem::create_directories(m->repository + "/product");
        twtest::WriteFile(m->repository + "/product/TarnwellInstant.zip",
                          std::string(200000, 'x'));  // not an archive
        std::vector<std::string> args{"--url-file", m->product + "/TarnwellWebServiceUrls.dat",
                                      "--version-blocked", "--instant-url",
                                      "@DOWNLOAD@/product/TarnwellInstant.zip"};
        m->service = std::make_unique<twtest::ServiceProcess>(m->repository, m->dir.path(), args);
        twtest::WriteFile(m->machine + "/trusted-roots.pem",
                          twtest::ReadFile(m->service->certificate()));
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        // The empty action only records that the update window opened; the dialog runs on by
        // itself.
        DialogAction update("CUpdateDialog", [](QDialog*) {});
        // Three boxes: Ok to the address warning, Yes to the blocked-version question, and Ok to
        // the extraction error.
        MessageBoxAnswer answers({QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Ok});
        QVERIFY(ScanAndWait(w));
        QTRY_VERIFY(answers.answered());
        QVERIFY(update.done());
        QCOMPARE(answers.texts()[1], CStringTable::Text(183));
        QCOMPARE(answers.texts()[2], QString("An error occured while extracting update files."));
        // A failed update is no cancel by the user.
        QTRY_VERIFY2(StatusText(w).contains("\nStarting Update... Failed."),
                     qPrintable(StatusText(w)));
        QVERIFY(!StatusText(w).contains("Canceling action"));
        QVERIFY(!StatusText(w).contains("System check result"));
        // The scan button comes back once the failed update has ended.
        QTRY_VERIFY(Control<QPushButton>(w, "scanButton")->isEnabled());
    }

    // Closing the update window while its relay reports to it ends: the report needs the
    // window's thread, which the closing holds (it waited for the relay forever).
    void theUpdateWindowClosesWhileItsRelayReports() {
        m->Serve();
        m->Start();
        // Called before the window's own receiver: holds the relay at its first report until
        // the window is being closed.
        struct Hold : CTarnwell::CTarnwellMsgCallback {
            std::atomic<bool> reached{false};
            bool Notify(eStatusMessage message, const std::vector<std::string>&) override {
                if (message == Update_ConnectingDownloadServer && !reached.exchange(true))
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return true;
            }
        } hold;
        CTarnwell::Instance().AddMsgCallback(&hold);
        {
            CUpdateDialog update(CUpdateDialog::ModeUpdate, std::string());
            update.show();
            // Leaving the block destroys the dialog while the relay may still be inside that
            // sleep. The test passes if the destruction returns at all.
            QTRY_VERIFY(hold.reached);
        }
        // Removed after the dialog is gone, because hold lives on the stack and must not stay
        // registered past this function.
        CTarnwell::Instance().RemoveMsgCallback(&hold);
    }

    // At start the status box shows the warning with the addresses it is about, not the
    // addresses alone.
    void theStartWarningIsReadWithItsAddresses() {
        m->Serve();
        m->Start();
        window = std::make_unique<CTarnwellGUIDlg>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* status = Control<QPlainTextEdit>(*window, "statusBox");
        QTRY_VERIFY(StatusText(*window).contains(kCustomUrlWarning));
        QTest::qWait(50);
        // The top and bottom blocks are read from positions just inside the viewport. The view
        // must show the WARNING line, or something before it, at the top and the session address
        // at the bottom, so the warning and its addresses are seen together.
        const QString top = status->cursorForPosition(QPoint(4, 4)).block().text();
        QVERIFY2(top.startsWith("WARNING:") || StatusText(*window).indexOf(top) <
                                                   StatusText(*window).indexOf(kCustomUrlWarning),
                 qPrintable(top));
        const QString bottom =
            status->cursorForPosition(QPoint(4, status->viewport()->height() - 4)).block().text();
        QVERIFY2(bottom.endsWith("TarnwellSession.asmx"), qPrintable(bottom));
    }

    // A scan that fails takes the former tree with it (its packages went with the scan's reset);
    // the panel says why it is empty.
    void aFailedWebScanSaysWhyTheTreeIsEmpty() {
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        // This click turns web mode off again, so the first scan is local and fills the tree.
        QTest::mouseClick(Control<QCheckBox>(w, "internetCheck"), Qt::LeftButton);  // local
        QVERIFY(ScanAndWait(w));
        QVERIFY(Tree(w).isVisible());
        m->service.reset();  // the service is gone
        QTest::mouseClick(Control<QCheckBox>(w, "internetCheck"), Qt::LeftButton);
        QVERIFY(WebScan(w));
        QVERIFY(!Tree(w).isVisible());
        QLabel* info = Control<QLabel>(w, "infoText");
        QVERIFY(info->isVisible());
        // After the web scan fails with the service gone, the tree is hidden and the panel shows
        // this text instead.
        QCOMPARE(info->text(), CStringTable::Text(230));
    }

    // The start switch asks for the first scan on the internet; then the box decides.
    void theStartSwitchGivesWayToTheBox() {
        m->Serve();
        m->Start();
        window = std::make_unique<CTarnwellGUIDlg>();
        // Set before show(), so showing the window starts a web scan, which asks the address
        // warning. Once it ends, web mode is on and the box is checked. Unchecking the box then
        // makes the next scan local, without the warning.
        window->m_bStartScanWeb = true;
        CTarnwellGUIDlg& w = *window;
        {
            MessageBoxAnswer warning(QMessageBox::Ok);
            w.show();
            QTRY_VERIFY(warning.answered());
            QTRY_VERIFY(!w.IsBusy() && Control<QPushButton>(w, "scanButton")->isEnabled());
        }
        QVERIFY(CTarnwell::Instance().IsInternetMode());
        QCheckBox* internet = Control<QCheckBox>(w, "internetCheck");
        QVERIFY(internet->isChecked());
        QTest::mouseClick(internet, Qt::LeftButton);
        MessageBoxAnswer none(QMessageBox::Ok);
        QVERIFY(ScanAndWait(w));
        QVERIFY(!none.answered());  // no warning about the service: it was not asked
        QVERIFY(!CTarnwell::Instance().IsInternetMode());
    }

    // A run in web mode whose chosen packages all come from local sources has nothing to
    // download, and nothing was cancelled: they are installed.
    void aWebInstallWithNothingToDownloadIsNoCancel() {
        m->Start();
        window = std::make_unique<CTarnwellGUIDlg>();
        CTarnwellGUIDlg& w = *window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(ScanAndWait(w));  // local: every file has a local source
        for (const char* root : {"Drivers", "Windows Updates"})
            ClickCheckBox(w, root);
        ClickCheckBox(w, "Veyra Network Tools");
        // Web mode is set directly instead of through the box, so no web scan runs and the chosen
        // packages keep their local files.
        CTarnwell::Instance().SetInternetMode(true);
        DialogAction terms("CLicenceDialog", [](QDialog* d) {
            d->findChild<QCheckBox*>("termsAgreed")->click();
            // Clicked only if visible, since this box may be hidden.
            if (d->findChild<QCheckBox*>("dataAgreed")->isVisible())
                d->findChild<QCheckBox*>("dataAgreed")->click();
            ClickButton(d, "termsOk");
        });
        QTest::mouseClick(Control<QPushButton>(w, "installButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.IsBusy(), 60000);
        QVERIFY(terms.done());
        QVERIFY2(!StatusText(w).contains("cancelled"), qPrintable(StatusText(w)));
        QVERIFY2(StatusText(w).contains("Installation finished: 1 installed, 0 failed."),
                 qPrintable(StatusText(w)));
        // The machine's registry then holds PowerManager, written by the install.
        QVERIFY(twtest::ReadFile(m->machine + "/registry.reg").find("PowerManager") !=
                std::string::npos);
    }

    void cancelDuringTheScanKeepsTheWindowUsable() {
        m->Serve();
        m->Start();
        CTarnwellGUIDlg& w = OpenForWeb();
        QPushButton* cancel = Control<QPushButton>(w, "cancelButton");
        // The person presses Cancel once the machine has been identified.
        struct PressCancel : CTarnwell::CTarnwellMsgCallback {
            // At SetSystemName, the click is run on the button's thread with a blocking queued
            // call. The thread that sends the message is held until the click has been handled, so
            // the cancel always lands at the same point of the scan.
            QPushButton* button;
            bool Notify(eStatusMessage message, const std::vector<std::string>&) override {
                if (message == SetSystemName) {
                    QMetaObject::invokeMethod(
                        button, [this] { QTest::mouseClick(button, Qt::LeftButton); },
                        Qt::BlockingQueuedConnection);
                }
                return true;
            }
        } press;
        press.button = cancel;
        CTarnwell::Instance().AddMsgCallback(&press);
        MessageBoxAnswer warning(QMessageBox::Ok);
        bool ended = ScanAndWait(w);
        // Removed before the checks, so the next scan is not cancelled again.
        CTarnwell::Instance().RemoveMsgCallback(&press);
        QVERIFY(ended);
        QTRY_VERIFY2(StatusText(w).endsWith("Canceling action... Finished."),
                     qPrintable(StatusText(w)));
        QVERIFY(!StatusText(w).contains("System check result"));
        // After the cancel, Cancel is disabled, the internet box usable again, and progress and
        // tree hidden.
        QVERIFY(!cancel->isEnabled());
        QVERIFY(Control<QCheckBox>(w, "internetCheck")->isEnabled());
        QVERIFY(!Control<QWidget>(w, "progress")->isVisible());
        QVERIFY(!Tree(w).isVisible());
        // The window is usable: the next scan runs to its end.
        QVERIFY(WebScan(w));
        QTRY_VERIFY(StatusText(w).contains("System check result: 5 driver(s)"));
    }
};

QTEST_MAIN(WebWindowTest)
#include "WebWindowTest.moc"
