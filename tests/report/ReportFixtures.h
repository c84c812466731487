#pragma once
// Moles with chosen measurements and plain-coloured pictures, so a test knows what every cell,
// number and picture of a report must be.
#include "analysis/Naevus.h"
#include "report/TFormPrintHtmlGen.h"

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

namespace varnel::test {

// A mole at (x, y) with `areaMM` square millimetres and the given brightness.
inline std::unique_ptr<TNaevus> Mole(double x, double y, double areaMM, double brightness, double ppmm = 4.0)
{
    auto n = std::make_unique<TNaevus>(nullptr, ppmm);
    n->CMInPixel->x = x;
    n->CMInPixel->y = y;
    n->AreaInPixel = areaMM * ppmm * ppmm;
    n->Brightness = brightness;
    return n;
}

inline QImage Plain(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// `count` rows, each with a baseline and a follow-up mole on a 3-column grid, 100 pixels
// apart; the input owns nothing, `moles` keeps them.
struct ReportCase {
    std::vector<std::unique_ptr<TNaevus>> moles;
    TReportInput input;
};

inline ReportCase RowsOnAGrid(int count)
{
    ReportCase c;
    // 400 x 300 up to six rows, 400 x 500 for more.
    const QSize size(400, count <= 6 ? 300 : 500);
    c.input.PictureL = Plain(size, QColor(40, 60, 200));
    c.input.PictureR = Plain(size, QColor(40, 60, 200));
    for (int i = 0; i < count; ++i) {
        const double x = 20 + 120 * (i % 3), y = 20 + 100 * (i / 3);
        c.moles.push_back(Mole(x, y, 2.0, 80.0));
        c.moles.push_back(Mole(x, y, 3.0, 70.0));
        c.input.Rows.push_back({c.moles[c.moles.size() - 2].get(), c.moles.back().get(), Plain({132, 132}, QColor(20, 180, 40)),
                                Plain({132, 132}, QColor(20, 180, 40))});
    }
    return c;
}

} // namespace varnel::test
