#include "platform/TStatusBarPro.h"

#include <QLabel>

#include <algorithm>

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
        m_texts.emplace_back();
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
    return Panel(index) ? m_texts[size_t(index)] : QString();
}

void TStatusBarPro::SetPanelText(int index, const QString& text)
{
    QLabel* l = Panel(index);
    if (!l)
        return;
    m_texts[size_t(index)] = text;
    // A fixed-width panel would cut a long text off mid-letter (a region's name with its last
    // visit, say): it ends in an ellipsis instead, and the whole text is a hover away. The
    // stretching last panel shows everything.
    const bool fixed = index + 1 < PanelCount();
    // Its width less the style sheet's padding of 6 pixels a side.
    const int room = l->maximumWidth() - 12;
    const QString shown = fixed ? l->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0)) : text;
    l->setText(shown);
    l->setToolTip(shown == text ? QString() : text);
}

} // namespace varnel
