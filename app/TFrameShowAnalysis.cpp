#include "app/TFrameShowAnalysis.h"

#include <QPainter>

namespace varnel {

TFrameShowAnalysis::TFrameShowAnalysis(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowAnalysis"));
}

void TFrameShowAnalysis::SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup)
{
    m_pixelsPerMM = pixelsPerMM;
    m_baseline = baseline;
    m_followup = followup;
    update();
}

void TFrameShowAnalysis::StartRun()
{
    update();
}

void TFrameShowAnalysis::WriteLimit()
{
}

void TFrameShowAnalysis::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF0, 0xF0, 0xF0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int half = width() / 2;
    const QRect areas[2] = {QRect(0, 0, half - 2, height()), QRect(half + 2, 0, width() - half - 2, height())};
    const QImage* pictures[2] = {&m_baseline, &m_followup};
    for (int i = 0; i < 2; ++i) {
        if (pictures[i]->isNull() || areas[i].isEmpty())
            continue;
        const QSize fitted = pictures[i]->size().scaled(areas[i].size(), Qt::KeepAspectRatio);
        const QRect target(areas[i].center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
        p.drawImage(target, *pictures[i]);
    }
}

} // namespace varnel
