#include "platform/TCircularNode.h"

#include <QPainterPath>

QPainterPath TCircularNode::outline() const
{
    QPainterPath path;
    path.addEllipse(rect());
    return path;
}
