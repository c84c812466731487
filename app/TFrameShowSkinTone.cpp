#include "app/TFrameShowSkinTone.h"

namespace varnel {

TFrameShowSkinTone::TFrameShowSkinTone(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowSkinTone"));
}

bool TFrameShowSkinTone::PrepareSkinTone()
{
    return true;
}

bool TFrameShowSkinTone::CorrectSkinTone()
{
    return true;
}

void TFrameShowSkinTone::StartAnalysis(TFrameShowAnalysis*)
{
}

} // namespace varnel
