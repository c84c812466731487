#pragma once
// A picture control for the core's drawing: the widget side of TQImageControl.
//
// The core draws into Picture() (through TQImage) and calls Repaint(); the widget shows the
// picture scaled to fit its size with the aspect ratio kept, centred on the background of its
// parent. Repaint() paints at once, so a picture drawn during a long step on the GUI thread is
// visible before the step goes on.
#include "QLib/QLibImage.h"

#include <QWidget>

namespace varnel {

class TPictureControl : public QWidget, public TQImageControl {
    Q_OBJECT
public:
    explicit TPictureControl(QWidget* parent = nullptr);

    QImage* Picture() override { return &m_picture; }
    QSize ControlSize() const override { return size(); }
    bool HasParent() const override { return parentWidget() != nullptr; }
    std::optional<std::uint32_t> ParentColor() const override;
    void Repaint() override;

    // Shows a copy of `picture`.
    void SetPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

} // namespace varnel
