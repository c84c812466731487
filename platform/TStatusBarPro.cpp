#include "platform/TStatusBarPro.h"

#include <QLabel>

namespace varnel {

TStatusBarPro::TStatusBarPro(const std::vector<int>& widths, QWidget* parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QStatusBar { background: white; border-top: 1px solid #E4E4E4; }"
                                 "QStatusBar::item { border: none; }"
                                 "QLabel { color: #BBBBBB; padding: 0 6px; }"));
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        const bool last = i + 1 == widths.size();
        if (last) {
            label->setMinimumWidth(widths[i]);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            addPermanentWidget(label, 1);
        } else {
            label->setFixedWidth(widths[i]);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            addWidget(label);
        }
        m_panels.push_back(label);
    }
}

QLabel* TStatusBarPro::Panel(int index) const
{
    if (index < 0 || index >= PanelCount())
        return nullptr;
    return m_panels[size_t(index)];
}

QString TStatusBarPro::PanelText(int index) const
{
    const QLabel* l = Panel(index);
    return l ? l->text() : QString();
}

void TStatusBarPro::SetPanelText(int index, const QString& text)
{
    if (QLabel* l = Panel(index))
        l->setText(text);
}

} // namespace varnel
