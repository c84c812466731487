#pragma once
// A picture stretched over the whole widget. The widget's size is the zoomed picture size;
// only the part that is exposed is painted, so a picture zoomed far in costs no more memory
// than the picture itself.
#include <QImage>
#include <QWidget>

namespace varnel {

class TPictureBox : public QWidget {
    Q_OBJECT
public:
    explicit TPictureBox(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace varnel
