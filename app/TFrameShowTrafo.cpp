#include "app/TFrameShowTrafo.h"

namespace varnel {

TFrameShowTrafo::TFrameShowTrafo(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowTrafo"));
}

bool TFrameShowTrafo::PrepareRegion()
{
    return true;
}

bool TFrameShowTrafo::AcceptRegion()
{
    return true;
}

void TFrameShowTrafo::SetPictures(const QImage& baseline, const QImage& followup, double scaleL, double scaleR)
{
    m_pictureL = baseline;
    m_pictureR = followup;
    m_scaleL = scaleL;
    m_scaleR = scaleR;
}

} // namespace varnel
