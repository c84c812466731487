#pragma once
// A rectangle node (for example the analysis region).
#include "platform/TGraphNode.h"

class TRectangularNode : public TGraphNode {
public:
    explicit TRectangularNode(const QRectF& rect) : TGraphNode(rect) {}

protected:
    QPainterPath outline() const override;
};
