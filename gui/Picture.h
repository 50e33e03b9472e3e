#pragma once
// A picture control that draws one of the program's PNG pictures: each pixel's colour is
// multiplied by its alpha, and the image is blended unscaled at the control's top-left corner.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class CPicture : public QWidget {
    Q_OBJECT
public:
    explicit CPicture(QWidget* parent = nullptr);
    // Shows the picture resource with the number `id` (nothing when there is none).
    void SetPicture(int id);
    int Picture() const { return m_nId; }
    // The picture resource as drawn: premultiplied by alpha.
    static QImage Load(int id);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_nId = 0;
    QImage m_image;
};
