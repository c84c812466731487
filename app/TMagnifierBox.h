#pragma once
// One magnifier box of the lesion page: 105 x 105 pixels of the combined picture at full
// resolution around one marker end, the end itself under the centre of a dashed inverting
// cross. Dragging inside the box (any button) moves the end the other way, so the picture
// under the cross follows the mouse.
//
// Geometry: box pixel (53, 53) shows picture pixel (x, y) of the end; so the box shows the
// picture from (x - 53, y - 53). Outside the picture the box is white. The cross runs from
// (53, 33) to (53, 73) and from (33, 53) to (73, 53).
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace varnel {

class TMagnifierBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int Side = 105;
    static constexpr int Centre = 53;

    explicit TMagnifierBox(QWidget* parent = nullptr);

    // The picture shown; the box keeps a shallow copy. A null picture leaves the box white.
    void setPicture(const QImage& picture);
    // The end shown under the cross; hides the cross when `shown` is false (no marker).
    void setPoint(const QPoint& point, bool shown = true);
    QPoint point() const { return m_point; }
    bool isDragging() const { return m_dragging; }

signals:
    // The mouse moved by `delta` while dragging; the owner moves the end by -delta.
    void dragged(const QPoint& delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    QPoint m_point;
    bool m_shown = false;
    bool m_dragging = false;
    QPoint m_last;
};

} // namespace varnel
