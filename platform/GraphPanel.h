#pragma once
// The grey panel that holds one picture graph of the twin-graph pages (region and skin tone):
// named, filled with #F0F0F0, and laid out without margins so the graph fills it.
#include <QString>

class QWidget;

namespace varnel {

QWidget* NewGraphPanel(QWidget* parent, const QString& name);

} // namespace varnel
