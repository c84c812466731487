#pragma once
// A large-arrow slider: two arrow buttons at the ends, a track and a scroller between them,
// painted from a FatScrollBarStyle (borders and fills per state: idle, hot, pressed).
//
// Behaviour: an arrow click moves by SmallChange (repeating while held), a track click by
// LargeChange towards the click, dragging the scroller follows the mouse; the wheel and the
// keys Left/Right/Up/Down (small), PageUp/PageDown (large), Home/End work too. The position
// always stays within [Min, Max]; PositionChanged is emitted only when it changes.
// Only the horizontal layout is drawn (the vertical one is never used by the program).
#include "platform/core/ZoomScale.h"

#include <QTimer>
#include <QWidget>

namespace varnel {

class TFatScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit TFatScrollBar(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }
    void SetMin(int v);
    void SetMax(int v);
    // Sets both limits (swapped when given the wrong way round) and the position within them.
    void SetParams(int position, int min, int max);
    void SetPosition(int v);
    int SmallChange() const { return m_small; }
    int LargeChange() const { return m_large; }
    void SetSmallChange(int v) { m_small = std::max(1, v); }
    void SetLargeChange(int v) { m_large = std::max(1, v); }

    const FatScrollBarStyle& Style() const { return m_style; }
    void SetStyle(const FatScrollBarStyle& style);

    QSize sizeHint() const override;

signals:
    void PositionChanged(int position);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    enum class Part { None, ArrowDown, ArrowUp, TrackDown, TrackUp, Scroller };
    QRect arrowDownRect() const;
    QRect arrowUpRect() const;
    QRect trackRect() const;
    QRect scrollerRect() const;
    Part partAt(QPoint p) const;
    int positionForScrollerLeft(int x) const;
    void step();

    int m_min = 0, m_max = 100, m_position = 0;
    int m_small = 1, m_large = 10;
    FatScrollBarStyle m_style;
    Part m_hot = Part::None;
    Part m_pressed = Part::None;
    int m_dragOffset = 0;
    QTimer m_repeat;
};

// Gives a zoom bar its look (ZoomBarStyle) and its steps.
void StyleZoomBar(TFatScrollBar* bar);
// Limits from MinimumZoom and MaximumZoom of the picture, position from FitZoom in the area.
void SetZoomBarLimits(TFatScrollBar* bar, QSize picture, QSize area);

} // namespace varnel
