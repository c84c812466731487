#pragma once
// A circle (ellipse) node filling its rectangle (for example the skin-tone spot or a mole
// marker).
#include "platform/TGraphNode.h"

namespace varnel {

class TCircularNode : public TGraphNode {
public:
    explicit TCircularNode(const QRectF& rect) : TGraphNode(rect) {}

protected:
    QPainterPath outline() const override;
};

} // namespace varnel
