#pragma once
// Message boxes of the window, captioned "Tarnwell", with the buttons' texts in the interface
// language. Safe to call from a worker thread: the box is shown on the window's thread and the
// worker waits for the answer.
#include <QtWidgets/QMessageBox>

QMessageBox::StandardButton ShowMessageBox(QWidget* owner, const QString& text,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// Puts the interface language's texts on the standard buttons of a box.
void CaptionButtons(QMessageBox& box);
