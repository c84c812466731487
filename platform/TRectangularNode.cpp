#include "platform/TRectangularNode.h"

#include <QPainterPath>

QPainterPath TRectangularNode::outline() const
{
    QPainterPath path;
    path.addRect(rect());
    return path;
}
