// Takes the pictures of the window for the documentation: the main window of the demo machine
// before and after a scan.  tw_gui_screenshot <folder>  (under Xvfb: scripts/screenshots.sh)
#include <QtCore/QDir>
#include <cstdio>

#include "GuiFixture.h"
#include "WindowHelpers.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_gui_screenshot <folder>\n");
        return 1;
    }
    // Absolute now: the engine makes the product folder the current one.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    GuiMachine m;
    m.Start();
    CTarnwellGUIDlg window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(200);
    bool ok = window.grab().save(folder + "/main-window-start.png");
    if (!ScanAndWait(window))
        return 1;
    QTest::qWait(300);
    Tree(window).setCurrentItem(Item(Tree(window), "HD Graphics 2500"));
    QTest::qWait(200);
    ok = ok && window.grab().save(folder + "/main-window.png");
    return ok ? 0 : 1;
}
