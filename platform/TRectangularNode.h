#pragma once
// A rectangle node (for example the analysis region).
#include "platform/TGraphNode.h"

namespace varnel {

class TRectangularNode : public TGraphNode {
public:
    explicit TRectangularNode(const QRectF& rect) : TGraphNode(rect) {}

protected:
    QPainterPath outline() const override;
};

} // namespace varnel
