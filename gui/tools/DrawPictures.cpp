// Draws the window's pictures (maker logo, welcome and up-to-date pictures, schedule picture,
// window icon) into PNG files with transparency. Run once when a picture changes; the PNG files
// are kept with the sources:  tw_draw_pictures gui/resources/pictures
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cstdio>

namespace {

const QColor kVeyraBlue(0x1f, 0x4e, 0x8c);
const QColor kVeyraTeal(0x2b, 0xa3, 0x9b);

// The white "V" of the logo in the square at (x, y) with side `size`.
void DrawV(QPainter& p, double x, double y, double size) {
    const double u = size / 30.0;
    QPainterPath v;
    v.moveTo(x + 6 * u, y + 6 * u);
    v.lineTo(x + 15 * u, y + 25 * u);
    v.lineTo(x + 24 * u, y + 6 * u);
    v.lineTo(x + 19.5 * u, y + 6 * u);
    v.lineTo(x + 15 * u, y + 16 * u);
    v.lineTo(x + 10.5 * u, y + 6 * u);
    v.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(v);
}

QImage Canvas(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The maker's logo: a stylised "V" in a rounded square and the maker's name.
QImage Logo() {
    QImage image = Canvas(105, 56);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kVeyraBlue);
    p.drawRoundedRect(QRectF(2, 10, 34, 34), 7, 7);
    DrawV(p, 4, 12, 30);
    QFont font("DejaVu Sans", 15, QFont::Bold);
    p.setFont(font);
    p.setPen(kVeyraBlue);
    p.drawText(QRectF(40, 10, 65, 34), Qt::AlignVCenter | Qt::AlignLeft, "Veyra");
    return image;
}

// A monitor with a magnifier (welcome) or with a check mark (up to date), half transparent
// shadow below, so that the alpha blending shows.
QImage Computer(bool upToDate) {
    QImage image = Canvas(205, 190);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(QRectF(30, 160, 150, 22));
    p.setBrush(QColor(0x55, 0x5b, 0x66));
    p.drawRoundedRect(QRectF(15, 20, 175, 115), 8, 8);
    QLinearGradient screen(0, 28, 0, 127);
    screen.setColorAt(0, QColor(0x8e, 0xc5, 0xf0));
    screen.setColorAt(1, kVeyraBlue);
    p.setBrush(screen);
    p.drawRect(QRectF(25, 30, 155, 95));
    p.setBrush(QColor(0x55, 0x5b, 0x66));
    p.drawRect(QRectF(90, 135, 25, 18));
    p.drawRoundedRect(QRectF(60, 150, 85, 10), 4, 4);
    if (upToDate) {
        p.setBrush(kVeyraTeal);
        p.drawEllipse(QRectF(72, 47, 60, 60));
        QPen tick(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(87, 78), QPointF(98, 90), QPointF(118, 65)}));
    } else {
        QPen rim(Qt::white, 7);
        p.setPen(rim);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawEllipse(QRectF(70, 45, 48, 48));
        QPen handle(QColor(0xf0, 0xb4, 0x29), 11, Qt::SolidLine, Qt::RoundCap);
        p.setPen(handle);
        p.drawLine(QPointF(112, 88), QPointF(135, 111));
    }
    return image;
}

// The schedule picture: a calendar sheet with a clock.
QImage Calendar() {
    QImage image = Canvas(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x5b, 0x66), 1.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(3, 6, 34, 34), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kVeyraBlue);
    p.drawRect(QRectF(3.75, 6.75, 32.5, 8));
    p.setBrush(QColor(0x55, 0x5b, 0x66));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(7 + col * 7.5, 18 + row * 7, 4, 4));
    p.setBrush(kVeyraTeal);
    p.drawEllipse(QRectF(24, 24, 22, 22));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(35, 35), QPointF(35, 28));
    p.drawLine(QPointF(35, 35), QPointF(40, 37));
    return image;
}

// The window icon: the logo's rounded square alone.
QImage Icon() {
    QImage image = Canvas(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kVeyraBlue);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    DrawV(p, 1, 1, 30);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_draw_pictures <folder>\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::pair<const char*, QImage> pictures[] = {
        {"203.png", Logo()},     {"212.png", Computer(false)}, {"213.png", Computer(true)},
        {"209.png", Calendar()}, {"164.png", Icon()},
    };
    for (const auto& [name, image] : pictures) {
        if (!image.save(folder + "/" + name, "PNG")) {
            std::fprintf(stderr, "tw_draw_pictures: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
