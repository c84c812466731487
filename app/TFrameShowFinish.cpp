#include "app/TFrameShowFinish.h"

namespace varnel {

TFrameShowFinish::TFrameShowFinish(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowFinish"));
}

void TFrameShowFinish::RefreshReminder()
{
}

} // namespace varnel
