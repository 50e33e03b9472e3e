// Takes the pictures of the windows for the documentation: the main window of the demo machine
// before and after a scan, and every dialog.  tw_gui_screenshot <folder>  (under Xvfb:
// scripts/screenshots.sh)
#include <QtCore/QDir>
#include <QtWidgets/QProgressBar>
#include <cstdio>

#include "DownloadDialog.h"
#include "GuiFixture.h"
#include "SmallDialogs.h"
#include "UpdateDialog.h"
#include "WindowHelpers.h"

namespace {

// Shows the widget and waits 150 ms so it can lay out and paint. It then grabs it into the file,
// hides it again and returns whether the image was written. It suits dialogs that are built
// directly rather than opened by the window, so nothing has to answer or close them.
bool Save(QWidget& widget, const QString& file) {
    widget.show();
    QTest::qWait(150);
    bool ok = widget.grab().save(file);
    widget.hide();
    return ok;
}

}  // namespace

// Exits with 0 only when every picture was saved. A failed save clears ok but lets the run go on,
// while a window that is never exposed, or a scan or install that does not end, returns 1 at once.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_gui_screenshot <folder>\n");
        return 1;
    }
    // Absolute now: the engine makes the product folder the current one.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    GuiMachine m;
    m.Serve();
    m.Start();
    bool ok = true;
    {
        CTarnwellGUIDlg window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        QTest::qWait(200);
        // The save stands left of && so it always runs, even after an earlier picture failed.
        ok = window.grab().save(folder + "/main-window-start.png") && ok;
        if (!ScanAndWait(window))
            return 1;
        QTest::qWait(300);
        // Selecting a package fills the window's information panel, so the picture shows its
        // details rather than an empty panel.
        Tree(window).setCurrentItem(Item(Tree(window), "HD Graphics 2500"));
        QTest::qWait(200);
        ok = window.grab().save(folder + "/main-window.png") && ok;

        // A web install of one package: the terms and the download as they appear.
        QTest::mouseClick(Control<QCheckBox>(window, "internetCheck"), Qt::LeftButton);
        {
            // Scoped to this block, so it answers only the warning box of this first web scan.
            MessageBoxAnswer warning(QMessageBox::Ok);
            if (!ScanAndWait(window))
                return 1;
        }
        for (const char* item : {"Drivers", "Software", "Windows Updates", "HD Graphics 2500"})
            ClickCheckBox(window, item);
        // The licence dialog is agreed to on both boxes and confirmed; the third argument names
        // the file its picture goes to.
        DialogAction terms(
            "CLicenceDialog",
            [](QDialog* d) {
                d->findChild<QCheckBox*>("termsAgreed")->click();
                d->findChild<QCheckBox*>("dataAgreed")->click();
                ClickButton(d, "termsOk");
            },
            folder + "/dialog-terms.png");
        // Grabbed once the first file is named, not with bare bars.
        bool downloadSaved = false;
        // This picture is taken by hand instead of through a file argument. It waits up to 10 s
        // for the file name label to fill, then 100 ms more for painting; if the name never
        // appears, downloadSaved stays false.
        DialogAction download("CHttpDownloadDlg", [&](QDialog* d) {
            auto* name = d->findChild<QLabel*>("fileName");
            const bool named = QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 10000);
            QTest::qWait(100);
            downloadSaved = named && d->grab().save(folder + "/dialog-download.png");
        });
        MessageBoxAnswer rescanWarning(QMessageBox::Ok);
        QTest::mouseClick(Control<QPushButton>(window, "installButton"), Qt::LeftButton);
        // Waits up to two minutes for the install to finish. The window is destroyed at the end of
        // this block, before the language loop builds its own.
        if (!QTest::qWaitFor([&] { return !window.IsBusy(); }, 120000))
            return 1;
        // The run fails unless both dialogs were handled and the download picture was saved.
        ok = terms.done() && download.done() && downloadSaved && ok;
    }
    // The longer languages, where texts are cut first.
    for (const auto& [language, suffix] : {std::pair{"German", "de"}, std::pair{"French", "fr"}}) {
        // Window and dialogs are built after the language is set, so each picture shows that
        // language; all of them are destroyed at the end of each pass.
        CStringTable::SetLanguage(language);
        CTarnwellGUIDlg window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window) || !ScanAndWait(window))
            return 1;
        QTest::qWait(300);
        ok = window.grab().save(folder + QString("/main-window-%1.png").arg(suffix)) && ok;
        CLicenceDialog terms(true);
        ok = Save(terms, folder + QString("/dialog-terms-%1.png").arg(suffix)) && ok;
        CRebootDialog reboot(true);
        ok = Save(reboot, folder + QString("/dialog-reboot-%1.png").arg(suffix)) && ok;
        CScheduleDlg schedule;
        ok = Save(schedule, folder + QString("/dialog-schedule-%1.png").arg(suffix)) && ok;
    }
    // Back to English for the remaining dialogs, whose files carry no language suffix.
    CStringTable::SetLanguage("English");

    CScheduleDlg schedule;
    ok = Save(schedule, folder + "/dialog-schedule.png") && ok;
    CRebootDialog reboot(true);
    ok = Save(reboot, folder + "/dialog-reboot.png") && ok;
    CProposeInstalledDlg proposal(true);
    ok = Save(proposal, folder + "/dialog-proposal.png") && ok;
    CAboutDlg about;
    ok = Save(about, folder + "/dialog-about.png") && ok;
    // This dialog is grabbed without being shown. Its text and a 40 % progress bar are set by
    // hand, so the picture shows an update under way.
    CUpdateDialog update(CUpdateDialog::ModeUpdate, std::string());
    update.findChild<QLabel*>("updateText")->setText(CStringTable::Text(190));
    update.findChild<QProgressBar*>("updateProgress")->setValue(40);
    ok = update.grab().save(folder + "/dialog-update.png") && ok;
    return ok ? 0 : 1;
}
