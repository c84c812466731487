/*
 * Gives an ROI of doubles its byte-based behaviour: it is built from a byte ROI, drawn by first
 * stretching the masked values into a byte ROI with ToGrey, assigned only from another double ROI,
 * and dumped as text with six-decimal values.
 */
#include "QLib/QROID.h"

#include "QLib/QLibText.h"

#include <cmath>

TQROID::TQROID(const TQROIU& src) : Base(src.maxX, src.maxY)
{
    l.CopyFrom(src.l);
    for (std::size_t k = 0, n = g.Count(); k < n; ++k)
        g.Data()[k] = src.g.Data()[k];
    X0 = src.X0;
    Y0 = src.Y0;
    Image = src.Image;
    BorderAdded = src.BorderAdded;
    BorderWidth = src.BorderWidth;
}

TQROIU TQROID::ToGrey() const
{
    TQROIU grey(maxX, maxY);
    grey.l.CopyFrom(l);
    grey.g.Fill(0);
    grey.X0 = X0;
    grey.Y0 = Y0;
    double min, max;
    if (MinMaxG(min, max, false)) {
        // Equal extremes would divide by zero: with every masked value 5, max becomes 5.00005 +
        // 1e-30 and every pixel maps to 0.
        if (max - min < 1e-30)
            max = max + std::fabs(max) * 0.00001 + 1e-30;
        ForEachPixel(false, [&](int x, int y) {
            // Example: min 2, max 4 and g 3 give 127.5, stored as byte 127.
            const double v = (g[x][y] - min) * 255.0 / (max - min);
            // Non-finite values show as black rather than as an undefined byte.
            grey.g[x][y] = static_cast<unsigned char>(v > 0.0 ? std::min(v, 255.0) : 0.0);
        });
    }
    return grey;
}

void TQROID::DrawToBitmap(QImage* pBMP, double sx, double sy)
{
    QLIB_ASSERT(pBMP != 0, "QLib/QROITemplate");
    ToGrey().DrawToBitmap(pBMP, sx, sy);
}

bool TQROID::Assign(const TQDataObject* src)
{
    // Other sources only pass the base data-object fields; false tells the caller no pixels were
    // copied.
    if (!dynamic_cast<const TQROID*>(src)) {
        TQDataObject::Assign(src);
        return false;
    }
    return Base::Assign(src);
}

std::unique_ptr<TQROIL> TQROID::NewSameClass(int pmaxX, int pmaxY) const
{
    return std::make_unique<TQROID>(pmaxX, pmaxY);
}

bool TQROID::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("i\tj\tl\tg\n");
    for (int y = 0; y < maxY; ++y)
        for (int x = 0; x < maxX; ++x) {
            QByteArray line = QLibTextLine({x, y, l[x][y]});
            line.chop(1);
            out += line + '\t' + QLibFixed6(g[x][y]) + '\n';
        }
    return QLibWriteTextFile(fileName, out);
}
