/*
 * Gives TGraphNode a plain rectangle path as the node's outline.
 */
#include "platform/TRectangularNode.h"

#include <QPainterPath>

namespace varnel {

QPainterPath TRectangularNode::outline() const
{
    QPainterPath path;
    path.addRect(rect());
    return path;
}

} // namespace varnel
