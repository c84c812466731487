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
    QString PanelText(int index) const;
    // Out-of-range indices are ignored.
    void SetPanelText(int index, const QString& text);
    QLabel* Panel(int index) const;

private:
    std::vector<QLabel*> m_panels;
};

} // namespace varnel
