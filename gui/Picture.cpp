/*
 * SetPicture loads and converts the image once and then asks for a repaint, so paintEvent only
 * blends the stored copy; a missing resource leaves a null image and nothing is painted. A left
 * double click is reported through doubleClicked.
 */
#include "Picture.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

CPicture::CPicture(QWidget* parent) : QWidget(parent) {
    // Transparent pixels let the parent show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

QImage CPicture::Load(int id) {
    QImage image(QStringLiteral(":/pictures/%1.png").arg(id));
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void CPicture::SetPicture(int id) {
    m_nId = id;
    m_image = Load(id);
    update();
}

void CPicture::paintEvent(QPaintEvent*) {
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, 0), m_image);
}

void CPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
