#pragma once
// Dialog units of the windows' font (8 point) in pixels: the layouts are given in them.
#include <QtCore/QRect>

inline QRect Dlu(int x, int y, int w, int h) {
    auto px = [](int v) { return v * 3 / 2; };
    auto py = [](int v) { return v * 13 / 8; };
    return QRect(px(x), py(y), px(w), py(h));
}
