#include "app/TFrameShowAnalysis.h"

namespace varnel {

TFrameShowAnalysis::TFrameShowAnalysis(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowAnalysis"));
}

void TFrameShowAnalysis::WriteLimit()
{
}

} // namespace varnel
