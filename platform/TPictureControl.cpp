/*
 * Implements the TQImageControl side of the widget: the core draws into m_picture through
 * Picture(), and paintEvent shows it letterboxed on the parent's background colour.
 */
#include "platform/TPictureControl.h"

#include <QPainter>

namespace varnel {

TPictureControl::TPictureControl(QWidget* parent) : QWidget(parent)
{
    // The widget paints every pixel itself, since paintEvent first fills its whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::optional<std::uint32_t> TPictureControl::ParentColor() const
{
    const QWidget* p = parentWidget();
    if (!p)
        return std::nullopt;
    const QColor c = p->palette().color(p->backgroundRole());
    // Platform colour values are 0x00BBGGRR.
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

void TPictureControl::Repaint()
{
    if (isVisible())
        repaint();
    else
        update();
}

void TPictureControl::SetPicture(const QImage& picture)
{
    // The widget keeps its own 32-bit RGB image, so later changes to the caller's image do not
    // show.
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
    update();
}

void TPictureControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QWidget* parent = parentWidget();
    p.fillRect(rect(), parent ? parent->palette().color(parent->backgroundRole()) : palette().color(QPalette::Window));
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    // Example: a 400 × 200 picture in a 300 × 300 widget is shown at 300 × 150, 75 pixels from the
    // top.
    QSize shown = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    if (shown.isEmpty())
        return;
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_picture);
}

} // namespace varnel
