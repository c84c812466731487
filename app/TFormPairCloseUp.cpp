/*
 * Draws the close-up of one result row. ShowPair picks one scale for both images from the larger
 * mole's equal-area diameter and the run's pixels per millimetre. It finds the mole's centre in
 * each image with CentreIn, cuts the square picture with CloseUpPicture and marks it with Marked,
 * then places it in the baseline or follow-up label. The constructor only builds the heading, two
 * captioned fixed-size picture labels and a Close button. ShowPair can be called again and
 * replaces the heading and both pictures.
 */
#include "app/TFormPairCloseUp.h"

#include "analysis/AnalysisRun.h"
#include "analysis/Naevus.h"
#include "analysis/NaevusPair.h"
#include "analysis/Thumbnails.h"
#include "platform/core/Translate.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// Side of each square picture in pixels, and the least distance in millimetres shown from the
// mole's centre to each edge.
constexpr int PictureSide = 320;
constexpr double MinimumHalfSideMM = 8.0;

double Diameter(const TNaevus* n)
{
    // The diameter of a circle with the mole's area, so an area of pi mm² gives 2 mm. A missing
    // mole counts as 0.
    return n ? std::sqrt(4.0 * n->AreaInMM() / M_PI) : 0.0;
}

QColor PlatformColour(std::uint32_t bgr)
{
    // The low byte becomes red, the next green and the third blue, so 0x0000FF gives pure red.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Where the row's mole is, or should be, in image A (baseline) or B.
QPointF CentreIn(const TAnalysisRun& run, const TNaevusPair& pair, bool baseline)
{
    // The row's own mole gives the centre directly. Otherwise the partner's centre is moved by the
    // displacement field, sampled at the truncated pixel: the shift is subtracted for the baseline
    // and added for the follow-up. With neither centre the result is (0, 0).
    const TNaevus* own = baseline ? pair.NaevusL : pair.NaevusR;
    if (own && own->CMInPixel)
        return QPointF(own->CMInPixel->x, own->CMInPixel->y);
    const TNaevus* other = baseline ? pair.NaevusR : pair.NaevusL;
    if (!other || !other->CMInPixel)
        return QPointF();
    QPointF c(other->CMInPixel->x, other->CMInPixel->y);
    if (run.Displacement) {
        const auto d = run.Displacement->GetDisplacement(int(std::trunc(c.x())), int(std::trunc(c.y())));
        c += baseline ? -QPointF(d.dx, d.dy) : QPointF(d.dx, d.dy);
    }
    return c;
}

QImage Marked(QImage picture, double circleRadius, const QColor& colour, double fiveMM)
{
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(picture.width() / 2.0, picture.height() / 2.0);
    QPen pen(colour, 2.0, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, circleRadius, circleRadius);
    // The 5 mm bar in the lower left corner, white on a dark edge.
    const QPointF a(12, picture.height() - 14), b(12 + fiveMM, picture.height() - 14);
    // The bar is drawn 6 pixels wide in dark grey, then 3 pixels wide in white on top of it, so it
    // shows on light and dark skin alike.
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(a, b);
    p.setPen(Qt::white);
    p.drawText(QPointF(b.x() + 6, b.y() + 5), _("5 mm"));
    return picture;
}

} // namespace

TFormPairCloseUp::TFormPairCloseUp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPairCloseUp"));
    setWindowTitle(_("Close-up"));
    auto* v = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("LabelCloseUpHeading"));
    QFont f = m_heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    m_heading->setFont(f);
    // Plain text, so a caption or words containing markup are shown as typed.
    m_heading->setTextFormat(Qt::PlainText);
    v->addWidget(m_heading);
    auto* grid = new QGridLayout;
    int column = 0;
    // The first pass builds the baseline column (image A) and the second the follow-up column
    // (image B).
    for (QLabel** picture : {&m_pictureA, &m_pictureB}) {
        auto* caption = new QLabel(column == 0 ? _("Baseline image") : _("Follow-up image"), this);
        caption->setAlignment(Qt::AlignCenter);
        grid->addWidget(caption, 0, column);
        *picture = new QLabel(this);
        (*picture)->setFixedSize(PictureSide, PictureSide);
        grid->addWidget(*picture, 1, column);
        ++column;
    }
    v->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(_("Close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}

void TFormPairCloseUp::ShowPair(const TAnalysisRun& run, const TNaevusPair& pair, const QString& caption, const QString& words)
{
    m_heading->setText(caption + QStringLiteral(": ") + words);
    // A missing or non-positive scale falls back to 1 pixel per millimetre.
    const double ppmm = run.PixelsPerMM > 0 ? run.PixelsPerMM : 1.0;
    const double larger = std::max(Diameter(pair.NaevusL), Diameter(pair.NaevusR));
    // Example at 10 px/mm with a larger diameter of 4 mm: the half side is max(8, 6) mm = 80 px,
    // the scale is 320 / 160 = 2, the circle radius is (2 + 1) × 10 × 2 = 60 px and the 5 mm bar
    // is 100 px. A 10 mm mole instead gives a 150 px half side.
    const double halfSide = std::max(MinimumHalfSideMM, 1.5 * larger) * ppmm;
    const double scale = PictureSide / (2.0 * halfSide);
    const double circle = (larger / 2.0 + 1.0) * ppmm * scale;
    // The colour comes from the follow-up mole when there is one, otherwise from the baseline
    // mole.
    const QColor colour = PlatformColour(StateColour(pair.NaevusR ? pair.NaevusR : pair.NaevusL));
    m_pictureA->setPixmap(QPixmap::fromImage(
        Marked(CloseUpPicture(run.BitmapL, CentreIn(run, pair, true), halfSide, PictureSide), circle, colour, 5.0 * ppmm * scale)));
    m_pictureB->setPixmap(QPixmap::fromImage(
        Marked(CloseUpPicture(run.BitmapR, CentreIn(run, pair, false), halfSide, PictureSide), circle, colour, 5.0 * ppmm * scale)));
}

} // namespace varnel
