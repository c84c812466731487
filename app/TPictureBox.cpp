/*
 * Shows one picture stretched to the widget's whole size: SetPicture stores it and schedules a
 * repaint, and paintEvent scales only the exposed rectangle by the picture-to-widget size ratio.
 */
#include "app/TPictureBox.h"

#include <QPaintEvent>
#include <QPainter>

namespace varnel {

TPictureBox::TPictureBox(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills every exposed pixel itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureBox::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TPictureBox::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        p.fillRect(event->rect(), palette().window());
        return;
    }
    // Map the exposed rectangle back into the picture and draw only that part.
    const double sx = double(m_picture.width()) / width();
    const double sy = double(m_picture.height()) / height();
    const QRectF target = event->rect();
    // For example, a 2000-pixel-wide picture in a 500-pixel widget gives sx = 4, so an exposed
    // strip at x = 100 and 50 wide reads picture pixels from x = 400, 200 wide.
    const QRectF source(target.x() * sx, target.y() * sy, target.width() * sx, target.height() * sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform, sx > 1.0 || sy > 1.0);
    p.drawImage(target, m_picture, source);
}

} // namespace varnel
