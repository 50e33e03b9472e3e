#pragma once
// Controls placed where the window was designed, moved or stretched as the window grows beyond
// that size: each takes a share of the extra width and height.
#include <QtCore/QRect>
#include <QtWidgets/QWidget>
#include <vector>

class CAnchors {
public:
    // Shares in percent of the extra room: moved right or down by it, made wider or taller by it.
    struct Share {
        int moveX = 0, moveY = 0, growX = 0, growY = 0;
    };
    explicit CAnchors(QSize designed) : m_designed(designed) {}
    // Takes the control's present geometry as its designed one.
    void Add(QWidget* widget, Share share) {
        m_items.push_back({widget, widget->geometry(), share});
    }
    void Apply(QSize now) const {
        const int dx = std::max(0, now.width() - m_designed.width());
        const int dy = std::max(0, now.height() - m_designed.height());
        for (const Item& item : m_items) {
            QRect r = item.designed;
            r.translate(dx * item.share.moveX / 100, dy * item.share.moveY / 100);
            r.setSize(r.size() + QSize(dx * item.share.growX / 100, dy * item.share.growY / 100));
            item.widget->setGeometry(r);
        }
    }

private:
    struct Item {
        QWidget* widget;
        QRect designed;
        Share share;
    };
    QSize m_designed;
    std::vector<Item> m_items;
};
