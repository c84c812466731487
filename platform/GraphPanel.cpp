/*
 * Creates a named panel with a grey stylesheet background and a margin-free vertical layout.
 */
#include "platform/GraphPanel.h"

#include <QVBoxLayout>
#include <QWidget>

namespace varnel {

QWidget* NewGraphPanel(QWidget* parent, const QString& name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The #name selector keeps the grey on this panel, not its children.
    panel->setStyleSheet(QStringLiteral("QWidget#%1 { background: #F0F0F0; }").arg(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    return panel;
}

} // namespace varnel
