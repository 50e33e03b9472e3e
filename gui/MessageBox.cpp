/*
 * Shows message boxes on the thread that owns their parent, with the button captions taken from
 * the string table. ShowMessageBox hands Show to RunOnThreadOf, which blocks a calling worker
 * until the box is answered. Show captions the buttons through CaptionButtons and then runs the
 * box modally.
 */
#include "MessageBox.h"

#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include "GuiThread.h"
#include "StringTable.h"

namespace {

QMessageBox::StandardButton Show(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                 QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QStringLiteral("Tarnwell"), text, buttons, owner);
    CaptionButtons(box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void CaptionButtons(QMessageBox& box) {
    const std::pair<QMessageBox::StandardButton, int> captions[] = {{QMessageBox::Ok, 114},
                                                                    {QMessageBox::Cancel, 119},
                                                                    {QMessageBox::Yes, 216},
                                                                    {QMessageBox::No, 217}};
    for (const auto& [button, id] : captions) {
        // A button the box lacks, or an empty string table entry, keeps Qt's default caption.
        if (QAbstractButton* b = box.button(button); b && !CStringTable::Text(id).isEmpty())
            b->setText(CStringTable::Text(id));
    }
}

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    // Without an owner, the application object decides the thread, so the box still appears on the
    // GUI thread.
    RunOnThreadOf(owner ? static_cast<QObject*>(owner) : qApp,
                  [&] { answer = Show(owner, text, icon, buttons); });
    return answer;
}
