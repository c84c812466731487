/*
 * Draws and drives a horizontal slider whose parts are recomputed from the widget width on every
 * call: arrow, track and scroller rectangles come from the style's widths and the current limits.
 * A press picks a part with partAt; arrows and track move through step, repeated by a timer while
 * held, and the scroller follows the mouse through positionForScrollerLeft. Every change of value
 * funnels into SetParams, which orders the limits, clamps the position and emits PositionChanged
 * only on a real change.
 */
#include "platform/TFatScrollBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

namespace varnel {

TFatScrollBar::TFatScrollBar(QWidget* parent)
    : QWidget(parent)
    , m_style(ZoomBarStyle())
{
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_repeat.setInterval(60);
    // A press starts the timer with a 350 ms first delay; each timeout sets the interval back to
    // 60 ms, so holding repeats quickly after the pause.
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(60);
        step();
    });
}

QSize TFatScrollBar::sizeHint() const
{
    return {240, 24};
}

void TFatScrollBar::SetStyle(const FatScrollBarStyle& style)
{
    m_style = style;
    update();
}

void TFatScrollBar::SetMin(int v)
{
    SetParams(m_position, v, std::max(v, m_max));
}

void TFatScrollBar::SetMax(int v)
{
    SetParams(m_position, std::min(v, m_min), v);
}

void TFatScrollBar::SetParams(int position, int min, int max)
{
    // Limits given reversed are swapped, so SetParams(5, 100, 0) yields min 0, max 100, position
    // 5.
    if (min > max)
        std::swap(min, max);
    m_min = min;
    m_max = max;
    const int p = std::clamp(position, m_min, m_max);
    // The comparison uses the clamped value, so narrowing the limits also emits when it pushes the
    // position inward.
    const bool changed = p != m_position;
    m_position = p;
    update();
    if (changed)
        emit PositionChanged(m_position);
}

void TFatScrollBar::SetPosition(int v)
{
    SetParams(v, m_min, m_max);
}

QRect TFatScrollBar::arrowDownRect() const
{
    // Each arrow takes at most half the width, so on a narrow bar the arrows meet without
    // overlapping and the track width drops to zero.
    return {0, 0, std::min(m_style.arrowWidth, width() / 2), height()};
}

QRect TFatScrollBar::arrowUpRect() const
{
    const int w = std::min(m_style.arrowWidth, width() / 2);
    return {width() - w, 0, w, height()};
}

QRect TFatScrollBar::trackRect() const
{
    const QRect a = arrowDownRect(), b = arrowUpRect();
    return {a.right() + 1, 0, std::max(0, b.left() - a.right() - 1), height()};
}

QRect TFatScrollBar::scrollerRect() const
{
    const QRect t = trackRect();
    const int sw = std::min(m_style.scrollerWidth, t.width());
    const int travel = t.width() - sw;
    // 64-bit arithmetic keeps travel times offset from overflowing on wide ranges. Example: track
    // 200, scroller 40, travel 160, range 0–100, position 25 gives x = 160 * 25 / 100 = 40.
    const qint64 span = qint64(m_max) - m_min;
    const int x = span > 0 ? int(qint64(travel) * (qint64(m_position) - m_min) / span) : 0;
    return {t.left() + x, 0, sw, height()};
}

int TFatScrollBar::positionForScrollerLeft(int x) const
{
    const QRect t = trackRect();
    const int travel = t.width() - std::min(m_style.scrollerWidth, t.width());
    if (travel <= 0)
        return m_min;
    const int off = std::clamp(x - t.left(), 0, travel);
    const qint64 span = qint64(m_max) - m_min;
    // Inverse of scrollerRect, rounded to nearest: with travel 160 and range 0–100, an offset of
    // 41 gives (4100 + 80) / 160 = 26, the exact value being 25.6.
    return int(m_min + (span * off + travel / 2) / travel);
}

TFatScrollBar::Part TFatScrollBar::partAt(QPoint p) const
{
    if (!rect().contains(p))
        return Part::None;
    if (arrowDownRect().contains(p))
        return Part::ArrowDown;
    if (arrowUpRect().contains(p))
        return Part::ArrowUp;
    const QRect s = scrollerRect();
    if (s.contains(p))
        return Part::Scroller;
    // Arrows are tested before the scroller, and whatever remains is track on one side of the
    // scroller.
    return p.x() < s.left() ? Part::TrackDown : Part::TrackUp;
}

void TFatScrollBar::step()
{
    switch (m_pressed) {
    case Part::ArrowDown: SetPosition(m_position - m_small); break;
    case Part::ArrowUp: SetPosition(m_position + m_small); break;
    case Part::TrackDown:
        // While held, a track press repeats only until the scroller reaches the cursor; the first
        // step, taken before the timer starts, always moves.
        if (scrollerRect().left() > mapFromGlobal(QCursor::pos()).x() || !m_repeat.isActive())
            SetPosition(m_position - m_large);
        break;
    case Part::TrackUp:
        if (scrollerRect().right() < mapFromGlobal(QCursor::pos()).x() || !m_repeat.isActive())
            SetPosition(m_position + m_large);
        break;
    default: break;
    }
}

void TFatScrollBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = partAt(e->position().toPoint());
    if (m_pressed == Part::Scroller) {
        // Remembers where in the scroller the press landed, so the drag keeps that point under the
        // cursor instead of jumping the left edge to it.
        m_dragOffset = e->position().toPoint().x() - scrollerRect().left();
    } else if (m_pressed != Part::None) {
        step();
        m_repeat.start(350);
    }
    update();
}

void TFatScrollBar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // During a drag the hot part is not updated; the position follows the cursor x minus the press
    // offset.
    if (m_pressed == Part::Scroller) {
        SetPosition(positionForScrollerLeft(p.x() - m_dragOffset));
        return;
    }
    const Part hot = partAt(p);
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void TFatScrollBar::mouseReleaseEvent(QMouseEvent*)
{
    m_repeat.stop();
    m_pressed = Part::None;
    update();
}

void TFatScrollBar::leaveEvent(QEvent*)
{
    m_hot = Part::None;
    update();
}

void TFatScrollBar::wheelEvent(QWheelEvent* e)
{
    // A standard wheel notch is 120 units; smaller partial deltas from fine-grained devices give
    // zero notches and are ignored.
    const int notches = e->angleDelta().y() / 120;
    if (notches != 0)
        SetPosition(m_position + notches * m_small);
    // Accepted even without a step, so the wheel does not also reach a parent.
    e->accept();
}

void TFatScrollBar::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: SetPosition(m_position - m_small); break;
    case Qt::Key_Right:
    case Qt::Key_Up: SetPosition(m_position + m_small); break;
    case Qt::Key_PageDown: SetPosition(m_position - m_large); break;
    case Qt::Key_PageUp: SetPosition(m_position + m_large); break;
    case Qt::Key_Home: SetPosition(m_min); break;
    case Qt::Key_End: SetPosition(m_max); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void TFatScrollBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto& s = m_style;
    const bool enabled = isEnabled();

    // Track: a soft vertical gradient with a white border.
    const QRect t = trackRect();
    QLinearGradient tg(t.topLeft(), t.bottomLeft());
    tg.setColorAt(0, s.trackFill.darker(104));
    tg.setColorAt(1, s.trackFill);
    p.fillRect(t, tg);
    p.setPen(s.trackBorder);
    p.drawRect(QRectF(t).adjusted(0.5, 0.5, -0.5, -0.5));

    auto drawArrow = [&](QRect r, Part part, bool up) {
        const bool pressed = m_pressed == part;
        const bool hot = m_hot == part;
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, pressed ? s.arrowFill.darker(112) : s.arrowFill.lighter(103));
        g.setColorAt(1, pressed ? s.arrowFill.darker(104) : s.arrowFill.darker(104));
        p.fillRect(r, g);
        p.setPen(pressed ? s.arrowBorderPressed : hot ? s.arrowBorderHot : s.arrowBorderIdle);
        p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        const QPointF c = QRectF(r).center();
        // The glyph is a triangle whose half-height is 22 percent of the arrow's shorter side,
        // 5.28 for a 24 by 24 arrow; up points right, down points left.
        const qreal a = std::min(r.width(), r.height()) * 0.22;
        QPainterPath tri;
        if (up) {
            tri.moveTo(c.x() + a, c.y());
            tri.lineTo(c.x() - a * 0.7, c.y() - a);
            tri.lineTo(c.x() - a * 0.7, c.y() + a);
        } else {
            tri.moveTo(c.x() - a, c.y());
            tri.lineTo(c.x() + a * 0.7, c.y() - a);
            tri.lineTo(c.x() + a * 0.7, c.y() + a);
        }
        tri.closeSubpath();
        p.fillPath(tri, enabled ? s.arrowGlyph : QColor(0xB0, 0xB0, 0xB0));
    };
    drawArrow(arrowDownRect(), Part::ArrowDown, false);
    drawArrow(arrowUpRect(), Part::ArrowUp, true);

    const QRect sr = scrollerRect();
    if (sr.width() > 0) {
        const bool pressed = m_pressed == Part::Scroller;
        const bool hot = m_hot == Part::Scroller;
        const QColor fill = pressed ? s.scrollerFillPressed : hot ? s.scrollerFillHot : s.scrollerFillIdle;
        const QColor border = pressed ? s.scrollerBorderPressed : hot ? s.scrollerBorderHot : s.scrollerBorderIdle;
        p.setPen(border);
        p.setBrush(enabled ? fill : QColor(0xDD, 0xDD, 0xDD));
        // Half-pixel insets put the one-pixel border on pixel centres; the extra vertical inset
        // leaves a pixel of track above and below the scroller.
        p.drawRoundedRect(QRectF(sr).adjusted(0.5, 1.5, -0.5, -1.5), 2, 2);
    }
}

void StyleZoomBar(TFatScrollBar* bar)
{
    if (!bar)
        return;
    bar->SetStyle(ZoomBarStyle());
    bar->SetSmallChange(25);
    bar->SetLargeChange(100);
}

void SetZoomBarLimits(TFatScrollBar* bar, QSize picture, QSize area)
{
    if (!bar)
        return;
    const ZoomBarRange r = ZoomBarRangeFor(picture, area);
    // SetParams orders and clamps whatever range ZoomBarRangeFor returns, and emits
    // PositionChanged if the position moves.
    bar->SetParams(r.position, r.minimum, r.maximum);
}

} // namespace varnel
