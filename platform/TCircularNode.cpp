/*
 * Gives a node an elliptical outline inscribed in its rectangle.
 */
#include "platform/TCircularNode.h"

#include <QPainterPath>

namespace varnel {

QPainterPath TCircularNode::outline() const
{
    QPainterPath path;
    path.addEllipse(rect());
    return path;
}

} // namespace varnel
