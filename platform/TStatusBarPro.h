#pragma once
// A status bar of fixed-width text panels. The program uses four: 240, 180 and 180 pixels and a
// last one that takes the rest with right-aligned text; all texts are drawn in #BBBBBB on white.
#include <QStatusBar>
#include <vector>

class QLabel;

namespace varnel {

class TStatusBarPro : public QStatusBar {
    Q_OBJECT
public:
    // `widths`: one entry per panel; the last panel stretches and aligns its text right.
    explicit TStatusBarPro(const std::vector<int>& widths, QWidget* parent = nullptr);

    int PanelCount() const { return int(m_panels.size()); }
    // The text as set, whole, even where the panel shows it cut short.
    QString PanelText(int index) const;
    // Out-of-range indices are ignored. A text wider than its fixed-width panel ends in "..."
    // there and shows whole as the panel's tooltip.
    void SetPanelText(int index, const QString& text);
    QLabel* Panel(int index) const;

private:
    std::vector<QLabel*> m_panels;
    std::vector<QString> m_texts;
};

} // namespace varnel
