#pragma once
// What a person sees of a window's controls: every text whole (font metrics against the
// control's room, word wrap counted), no control over another or outside its parent, none
// without size. Answers one line per fault, naming the control.
#include <QtGui/QFontMetrics>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QWidget>

namespace twtest {

inline QString NameOf(const QWidget* w) {
    QString name =
        w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    return name;
}

// The room a text takes in `font` when set into `width` pixels (wrapped when asked).
inline QSize TextRoom(const QFont& font, const QString& text, int width, bool wrap) {
    QFontMetrics fm(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
    return fm.boundingRect(QRect(0, 0, wrap ? width : 100000, 100000), flags, text).size();
}

inline void CheckText(const QWidget* w, QStringList* faults) {
    const QString name = NameOf(w);
    auto fault = [&](const QString& what, const QString& text) {
        *faults << QString("%1: %2 \"%3\"").arg(name, what, text.left(80));
    };
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return;
        const QRect room = label->contentsRect();
        const QSize need = TextRoom(label->font(), text, room.width(), label->wordWrap());
        if (need.width() > room.width())
            fault(QString("text needs %1 px of %2 in width").arg(need.width()).arg(room.width()),
                  text);
        if (need.height() > room.height())
            fault(QString("text needs %1 px of %2 in height").arg(need.height()).arg(room.height()),
                  text);
        return;
    }
    if (auto* check = qobject_cast<const QCheckBox*>(w)) {
        if (check->text().isEmpty())
            return;
        // The style's hint asks for room around the box that a 10-unit control does not have;
        // the text needs the font's height.
        const QSize need(check->sizeHint().width(), QFontMetrics(check->font()).height());
        if (need.width() > check->width() || need.height() > check->height())
            fault(QString("needs %1x%2 px, has %3x%4")
                      .arg(need.width())
                      .arg(need.height())
                      .arg(check->width())
                      .arg(check->height()),
                  check->text());
        return;
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        QString text = button->text();
        text.remove('&');
        if (text.isEmpty())
            return;
        QFontMetrics fm(button->font());
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        if (fm.horizontalAdvance(text) + margin > button->width() || fm.height() > button->height())
            fault(QString("text needs %1 px of %2")
                      .arg(fm.horizontalAdvance(text) + margin)
                      .arg(button->width()),
                  text);
        return;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->sizeHint().width() > combo->width())
            fault(QString("needs %1 px of %2").arg(combo->sizeHint().width()).arg(combo->width()),
                  combo->currentText());
        return;
    }
    if (auto* group = qobject_cast<const QGroupBox*>(w)) {
        QFontMetrics fm(group->font());
        if (fm.horizontalAdvance(group->title()) + 16 > group->width())
            fault("title does not fit", group->title());
    }
}

// Whether `inner` (a sibling's geometry) sits inside the room a container leaves its content.
inline bool Contains(const QWidget* container, const QRect& inner) {
    if (auto* group = qobject_cast<const QGroupBox*>(container))
        return group->geometry().marginsRemoved(group->contentsMargins()).contains(inner);
    return false;
}

// Every fault of the window `top` and its controls. Texts are checked on hidden controls too
// (they show later); places only on controls that show now.
inline QStringList LayoutFaults(QWidget* top) {
    top->ensurePolished();
    QStringList faults;
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all)
        w->ensurePolished();
    for (QWidget* w : all) {
        // Parts of composite controls (scroll bars, viewports, the box's buttons) are the
        // control's own business.
        QWidget* parent = w->parentWidget();
        if (w->isWindow() || !parent ||
            (parent != top && !qobject_cast<QGroupBox*>(parent) && parent->objectName().isEmpty()))
            continue;
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        CheckText(w, &faults);
        if (!w->isVisibleTo(top))
            continue;
        const QString name = NameOf(w);
        if (w->width() <= 0 || w->height() <= 0) {
            faults << QString("%1: no size (%2x%3)").arg(name).arg(w->width()).arg(w->height());
            continue;
        }
        const QRect room =
            qobject_cast<QGroupBox*>(parent) ? parent->contentsRect() : parent->rect();
        if (!room.contains(w->geometry()))
            faults << QString("%1: leaves its parent (%2,%3 %4x%5)")
                          .arg(name)
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height());
        for (QWidget* other : all) {
            if (other == w || other->parentWidget() != parent || !other->isVisibleTo(top) ||
                other->objectName().isEmpty() || other->objectName().startsWith("qt_") ||
                other->isWindow() || NameOf(other) < name)
                continue;
            if (w->geometry().intersects(other->geometry()) && !Contains(w, other->geometry()) &&
                !Contains(other, w->geometry()))
                faults << QString("%1 overlaps %2").arg(name, NameOf(other));
        }
    }
    return faults;
}

}  // namespace twtest
