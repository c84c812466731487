/*
 * Paints a fixed square view of the picture around m_point and turns mouse drags into
 * dragged(delta) signals. setPicture and setPoint only store values and schedule a repaint. The
 * three mouse handlers share m_dragging and m_last, so each move reports only the step since the
 * previous one.
 */
#include "app/TMagnifierBox.h"

#include <QMouseEvent>
#include <QPainter>

namespace varnel {

TMagnifierBox::TMagnifierBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(Side, Side);
    // No background is painted for the widget, because paintEvent fills every pixel white first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

void TMagnifierBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TMagnifierBox::setPoint(const QPoint& point, bool shown)
{
    // An unchanged point and state skip the repaint.
    if (point == m_point && shown == m_shown)
        return;
    m_point = point;
    m_shown = shown;
    update();
}

void TMagnifierBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!m_shown || m_picture.isNull())
        return;
    // This source square has m_point at its box pixel (Centre, Centre). Point (10, 10) gives a
    // source from (-43, -43), so only its part inside the picture is drawn, at box offset (43,
    // 43).
    const QRect source(m_point.x() - Centre, m_point.y() - Centre, Side, Side);
    const QRect visible = source.intersected(m_picture.rect());
    if (!visible.isEmpty())
        p.drawImage(visible.topLeft() - source.topLeft(), m_picture, visible);
    // Inverting, so the cross shows on dark and light skin alike.
    QPen pen(Qt::white, 1, Qt::DashLine);
    p.setPen(pen);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.drawLine(Centre, Centre - 20, Centre, Centre + 20);
    p.drawLine(Centre - 20, Centre, Centre + 20, Centre);
}

void TMagnifierBox::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_last = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void TMagnifierBox::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - m_last;
    m_last = pos;
    if (!delta.isNull())
        emit dragged(delta);
}

void TMagnifierBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The release position is reported as a last move before the drag ends.
    mouseMoveEvent(event);
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

} // namespace varnel
