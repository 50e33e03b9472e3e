#pragma once
// Reaching the main window's controls and tree from a test.
#include <QtCore/QThread>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <atomic>
#include <string>

#include "TarnwellGUIDlg.h"

template <typename T>
T* Control(QWidget& window, const char* name) {
    T* control = window.findChild<T*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

inline QString StatusText(QWidget& window) {
    return Control<QPlainTextEdit>(window, "statusBox")->toPlainText();
}

inline QTreeWidget& Tree(QWidget& window) {
    return *Control<QTreeWidget>(window, "packageTree");
}

// The tree as text: one line per item, indented by level, "[x] " or "[ ] " before its text.
inline QString TreeText(QTreeWidget& tree) {
    QString text;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        text += QString(depth * 2, ' ') + ((*it)->checkState(0) == Qt::Checked ? "[x] " : "[ ] ") +
                (*it)->text(0) + "\n";
    }
    return text;
}

// The item with this text (the first one found).
inline QTreeWidgetItem* Item(QTreeWidget& tree, const QString& text) {
    auto found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        qFatal("no tree item %s", qPrintable(text));
    return found.first();
}

// A click on the item's check box, as the person at the machine makes it.
inline void ClickCheckBox(CTarnwellGUIDlg& window, const QString& text) {
    auto& tree = static_cast<CPackageTree&>(Tree(window));
    QTreeWidgetItem* item = Item(tree, text);
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.CheckBoxRect(item).center());
}

// Starts a scan with the button and waits until it has ended and its texts have arrived.
inline bool ScanAndWait(CTarnwellGUIDlg& window) {
    QPushButton* scan = Control<QPushButton>(window, "scanButton");
    if (!scan->isEnabled())
        return false;
    QTest::mouseClick(scan, Qt::LeftButton);
    return QTest::qWaitFor([&] { return !window.IsBusy() && scan->isEnabled(); }, 60000);
}

// Holds the window's worker at the first `message` of the engine until released: work that
// lasts as long as a test needs.
class HoldWorkerAt : public CTarnwell::CTarnwellMsgCallback {
public:
    explicit HoldWorkerAt(eStatusMessage message) : message_(message) {
        CTarnwell::Instance().AddMsgCallback(this);
    }
    ~HoldWorkerAt() {
        release();
        CTarnwell::Instance().RemoveMsgCallback(this);
    }
    bool Notify(eStatusMessage message, const std::vector<std::string>&) override {
        if (message == message_ && !reached_.exchange(true)) {
            while (!released_)
                QThread::msleep(10);
        }
        return true;
    }
    bool reached() const { return reached_; }
    void release() { released_ = true; }

private:
    eStatusMessage message_;
    std::atomic<bool> reached_{false}, released_{false};
};
