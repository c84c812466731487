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

} // namespace varnel
