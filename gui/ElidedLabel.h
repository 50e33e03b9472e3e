#pragma once
// A one-line label that shows as much of its text as fits, with "..." in the middle for the
// rest (a long path keeps its drive and its file name), and the whole text as its tool tip.
#include <QtWidgets/QLabel>

class CElidedLabel : public QLabel {
public:
    explicit CElidedLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
    void SetFullText(const QString& text) {
        m_sFull = text;
        Elide();
    }
    QString FullText() const { return m_sFull; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        Elide();
    }

private:
    void Elide() {
        const int room = contentsRect().width();
        auto width = [this](const QString& text) {
            return fontMetrics()
                .boundingRect(QRect(0, 0, 100000, 100), Qt::TextExpandTabs, text)
                .width();
        };
        QString shown = m_sFull;
        if (width(m_sFull) > room) {
            // The caption before the last tab stays whole; its value gives way.
            const qsizetype tab = m_sFull.lastIndexOf('\t');
            const QString caption = m_sFull.left(tab + 1);
            shown = caption + fontMetrics().elidedText(m_sFull.mid(tab + 1), Qt::ElideMiddle,
                                                       std::max(0, room - width(caption + "x")));
        }
        setText(shown);
        setToolTip(shown == m_sFull ? QString() : m_sFull);
    }
    QString m_sFull;
};
