#include "app/TFrameMoleMapping.h"

namespace varnel {

TFrameMoleMapping::TFrameMoleMapping(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameMoleMapping"));
}

bool TFrameMoleMapping::PrepareImages(const QImage&, const QImage&)
{
    return true;
}

bool TFrameMoleMapping::FitTransformation()
{
    return true;
}

void TFrameMoleMapping::RemoveMarkers()
{
}

void TFrameMoleMapping::ResetMarkers()
{
}

} // namespace varnel
