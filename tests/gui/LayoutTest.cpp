// Every window of the program in every language as a person sees it: whole texts, no control
// over another or outside its parent (see LayoutCheck.h).
#include <QtWidgets/QProgressBar>

#include "DownloadDialog.h"
#include "GuiFixture.h"
#include "LayoutCheck.h"
#include "SmallDialogs.h"
#include "UpdateDialog.h"
#include "WindowHelpers.h"

namespace {

// The faults of a window shown in its state, with the state's name before each.
QStringList Faults(QWidget& window, const QString& state) {
    // Collects the faults of the window as it stands, without showing it or waiting, so the caller
    // sets the state first; each line gets the state's name in front, as in "main window, larger:
    // <control>: no size (0x0)".
    QStringList faults;
    for (const QString& fault : twtest::LayoutFaults(&window))
        faults << state + ": " + fault;
    return faults;
}

// Shows the window and waits until it is exposed, since sizes and places are final only then. A
// window that never appears becomes one fault line instead of stopping the test, so the other
// windows are still checked; the window is hidden again before returning.
QStringList ShownFaults(QWidget& window, const QString& state) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {state + ": not shown"};
    QStringList faults = Faults(window, state);
    window.hide();
    return faults;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<GuiMachine> m;

private slots:
    // Qt Test calls init before and cleanup after each test function, once per data row, so every
    // language starts on a new GuiMachine.
    void init() { m = std::make_unique<GuiMachine>(); }
    void cleanup() { m.reset(); }

    void everyWindowShowsItsWholeTexts_data() {
        QTest::addColumn<QString>("language");
        for (const char* language : {"English", "German", "French", "Italian", "Spanish"})
            QTest::newRow(language) << language;
    }
    void everyWindowShowsItsWholeTexts() {
        QFETCH(QString, language);
        // The machine starts in the row's language before any window exists, so every window below
        // is built with that language's texts.
        m->Start(language.toStdString());
        QStringList faults;
        {
            // Its own block, so the main window is destroyed before the dialogs are built.
            CTarnwellGUIDlg window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            faults << Faults(window, "main window at start");
            QVERIFY(ScanAndWait(window));
            faults << Faults(window, "main window after a scan");
            // Resetting the engine and refilling the tree gives the state with nothing new,
            // without a second scan.
            CTarnwell::Instance().Reset();
            window.PopulateTree();
            faults << Faults(window, "main window, nothing new");
            window.resize(window.width() + 300, window.height() + 200);
            // The short wait lets the layout take the larger size before it is checked.
            QTest::qWait(50);
            faults << Faults(window, "main window, larger");
        }
        {
            CHttpDownloadDlg download;
            // The dialog gets the messages of a running download, with a long file name to test
            // how it fits; pending events are processed so its texts are in place before it is
            // shown.
            download.OnTarnwellMessage(Download_Init, {});
            download.OnTarnwellMessage(
                Download_File_Init,
                {"12", "734003200",
                 "Intel_HD_Graphics_Driver_Windows10_64bit_26.20.100.7262_very_long_name.zip"});
            download.OnTarnwellMessage(Download_File_Progress,
                                       {"34275.25", "359999", "1000", "2000", "3000"});
            QCoreApplication::processEvents();
            faults << ShownFaults(download, "download");
        }
        CScheduleDlg schedule;
        faults << ShownFaults(schedule, "schedule");
        CRebootDialog reboot(true);
        faults << ShownFaults(reboot, "reboot");
        for (bool download : {false, true}) {
            CProposeInstalledDlg proposal(download);
            faults << ShownFaults(proposal, "proposal");
        }
        CLicenceDialog terms(true);
        faults << ShownFaults(terms, "terms");
        CAboutDlg about;
        faults << ShownFaults(about, "about");
        {
            CUpdateDialog update(CUpdateDialog::ModeUpdate, std::string());
            // The texts the dialog itself shows (the failures come in message boxes).
            for (int id : {186, 188, 190, 191, 193}) {
                // Each string-table text is set into the dialog's text label in turn, and the
                // dialog is checked anew for each.
                update.findChild<QLabel*>("updateText")->setText(CStringTable::Text(id));
                faults << ShownFaults(update, QString("update %1").arg(id));
            }
        }
        // Every fault is logged before the verdict, so a failing row lists all of them and not
        // only their count.
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults").arg(faults.size())));
    }
};

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"
