/*
 * Asks for the analysis region's real width in whole centimetres and shows, on every keystroke,
 * what that width means: a scale and a 1 cm bar drawn on the region's picture. updateMeaning
 * chooses among three sources in order: a width measured with the scale card, the last visit's
 * carried scale while its width still stands in the field, and the typed width. SetRegion,
 * SetCarried and each text change refresh it at once. SetMeasured waits for the next Execute,
 * which fills the field and refreshes before showing the dialog.
 */
#include "app/TFormEnterRegionSize.h"

#include "platform/core/Translate.h"
#include "workflow/CarriedScale.h"
#include "workflow/RegionScale.h"

#include <QCommandLinkButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <cmath>

namespace varnel {

namespace {

// The size the region's picture is scaled into; the dialog's fixed height makes room for it.
const QSize PreviewBox(329, 150);

} // namespace

TFormEnterRegionSize::TFormEnterRegionSize(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormEnterRegionSize"));
    setWindowTitle(_("Enter analysis region width"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog#FormEnterRegionSize { background: white; }"));
    // Taller than the bare question: the scale and the picture with its 1 cm bar need the room.
    setFixedSize(361, 183 + PreviewBox.height() + 40);

    m_prompt = new QLabel(_("Estimate width of selected analysis region"), this);
    m_prompt->setObjectName(QStringLiteral("LabelEstRegionWidth"));
    m_prompt->setAlignment(Qt::AlignCenter);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("EditEstRegionWidth"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The pattern allows an empty text, so the field can be cleared; any character other than a
    // digit is refused.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    m_edit->setFixedWidth(90);

    m_unit = new QLabel(_("cm"), this);

    m_scale = new QLabel(this);
    m_scale->setObjectName(QStringLiteral("LabelScale"));
    m_scale->setAlignment(Qt::AlignCenter);
    m_scale->setWordWrap(true);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("LabelRegionPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFixedSize(PreviewBox);

    m_ok = new QCommandLinkButton(_("  Ok"), this);
    m_ok->setObjectName(QStringLiteral("ButtonOk"));
    m_ok->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->addWidget(m_prompt, 0, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(m_edit, 1, 1);
    grid->addWidget(m_unit, 1, 2);
    grid->addWidget(m_scale, 2, 0, 1, 4);
    grid->addWidget(m_preview, 3, 0, 1, 4, Qt::AlignHCenter);
    grid->addWidget(m_ok, 4, 1, 1, 3, Qt::AlignLeft);

    connect(m_ok, &QCommandLinkButton::clicked, this, &QDialog::accept);
    connect(m_edit, &QLineEdit::textChanged, this, &TFormEnterRegionSize::updateMeaning);
    // Enter in the edit reaches the dialog, which presses its default button: "Ok".
    updateMeaning();
}

QString TFormEnterRegionSize::WidthText() const
{
    return m_edit->text();
}

void TFormEnterRegionSize::SetRegion(const QImage& picture, int widthPx)
{
    m_picture = picture;
    m_widthPx = widthPx;
    updateMeaning();
}

void TFormEnterRegionSize::SetCarried(double pixelsPerMm, const QDateTime& date)
{
    // Zero, negative, NaN and infinite scales all become 0, which means no carried scale.
    m_carriedPpm = pixelsPerMm > 0 && std::isfinite(pixelsPerMm) ? pixelsPerMm : 0.0;
    m_carriedDate = date;
    updateMeaning();
}

bool TFormEnterRegionSize::CarriedKept() const
{
    // Holds only while the text equals, character for character, the width the carried scale gives
    // this region; any edit drops the carried scale.
    return m_carriedPpm > 0 && !m_edit->text().isEmpty() && m_edit->text() == CarriedWidthText(m_widthPx, m_carriedPpm);
}

bool TFormEnterRegionSize::Execute(QWidget* over)
{
    // KeepText lasts for one question only, because the flag is cleared just below. Otherwise the
    // field starts with the measured width, else the carried width, else empty.
    if (!m_keepText)
        m_edit->setText(!m_measuredText.isEmpty() ? m_measuredText
                        : m_carriedPpm > 0       ? CarriedWidthText(m_widthPx, m_carriedPpm)
                                                 : QString());
    m_keepText = false;
    // Refreshes even when the text did not change, and this is how a measurement set by
    // SetMeasured comes to show.
    updateMeaning();
    if (over) {
        // The dialog's top-left corner is placed so that its centre falls on the centre of `over`
        // in screen coordinates.
        const QPoint centre = over->mapToGlobal(over->rect().center());
        move(centre - QPoint(width() / 2, height() / 2));
    }
    m_edit->setFocus();
    // Selecting all makes typing replace a filled-in width.
    m_edit->selectAll();
    return exec() == QDialog::Accepted;
}

void TFormEnterRegionSize::SetMeasured(const QString& widthText, double pixelsPerMm)
{
    m_measuredText = widthText;
    // An empty text also clears the measured scale.
    m_measuredPpmm = widthText.isEmpty() ? 0.0 : pixelsPerMm;
}

bool TFormEnterRegionSize::IsMeasured() const
{
    return !m_measuredText.isEmpty() && m_edit->text().trimmed() == m_measuredText;
}

void TFormEnterRegionSize::updateMeaning()
{
    // The measured scale wins over every other source while its text is unchanged; the early
    // return skips reading the typed width.
    if (IsMeasured()) {
        m_scale->setText(_("Measured with the scale card: %1 pixels per millimetre; the bar below is 1 cm on the skin. "
                           "You may type another width.")
                             .arg(QLocale().toString(m_measuredPpmm, 'f', 1)));
        m_scale->setStyleSheet(QStringLiteral("color: #2E7D32;"));
        m_preview->setPixmap(m_picture.isNull() ? QPixmap()
                                                : QPixmap::fromImage(PreviewWithBar(m_picture, m_measuredPpmm, PreviewBox)));
        return;
    }
    // The same reading of the text as the region step's (digits only, 3 to 250 cm).
    const RegionScale s = EvaluateRegion(std::max(1, m_widthPx), m_edit->text(), 1.0, 1.0);
    const bool known = m_widthPx > 0 && s.verdict != RegionScale::Verdict::InvalidSize
        && s.verdict != RegionScale::Verdict::OutOfRange;
    double ppmm = known ? s.pixelsPerMm : 0.0;
    if (CarriedKept()) {
        // The last visit's exact scale, not the whole centimetres the field shows.
        ppmm = m_carriedPpm;
        const QLocale locale;
        // The centimetres shown come from the exact scale. A region 1200 pixels wide at 8 pixels
        // per millimetre is 150 mm, shown as "15.0" cm. The scale 8 is shown with one decimal as
        // "8.0", while 12.3 would show as "12".
        QString text = _("From your last visit (%1): %2 cm, %3 pixels per millimetre; the bar below is 1 cm on the skin.")
                           .arg(locale.toString(m_carriedDate.date(), QLocale::ShortFormat),
                                locale.toString(m_widthPx / ppmm / 10.0, 'f', 1),
                                locale.toString(ppmm, 'f', ppmm < 10 ? 1 : 0));
        const bool plausible = JudgeSkinScale(ppmm) == ScalePlausibility::Plausible;
        if (!plausible)
            text += QLatin1Char(' ') + _("Unusual for a photograph of skin (3 to 40).");
        m_scale->setText(text);
        m_scale->setStyleSheet(plausible ? QStringLiteral("color: #1F3F66;") : QStringLiteral("color: #C0392B;"));
    } else if (!known) {
        m_scale->setText(m_edit->text().isEmpty() ? _("Type the width the region has on the skin.")
                                                  : _("The width must be between 3 cm and 250 cm."));
        m_scale->setStyleSheet(QStringLiteral("color: #555555;"));
    } else {
        const QLocale locale;
        QString text = _("%1 pixels per millimetre; the bar below is 1 cm on the skin.")
                           .arg(locale.toString(ppmm, 'f', ppmm < 10 ? 1 : 0));
        const bool plausible = JudgeSkinScale(ppmm) == ScalePlausibility::Plausible;
        if (!plausible)
            text += QLatin1Char(' ') + _("Unusual for a photograph of skin (3 to 40).");
        m_scale->setText(text);
        m_scale->setStyleSheet(plausible ? QStringLiteral("color: #555555;") : QStringLiteral("color: #C0392B;"));
    }
    // Without a known scale, ppmm is 0 and the preview shows the picture without a bar.
    m_preview->setPixmap(m_picture.isNull() ? QPixmap() : QPixmap::fromImage(PreviewWithBar(m_picture, ppmm, PreviewBox)));
}

QImage TFormEnterRegionSize::PreviewWithBar(const QImage& picture, double pixelsPerMm, QSize box)
{
    if (picture.isNull() || box.isEmpty())
        return QImage();
    // Converted to RGB32 so the painter can draw on it whatever the source format.
    QImage shown = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    // The negated test also catches NaN, which fails every comparison.
    if (!(pixelsPerMm > 0.0) || !std::isfinite(pixelsPerMm))
        return shown;
    // Example: a 1200 x 400 picture fits the 329 x 150 box by its width, so the factor is 329 /
    // 1200, about 0.274. At 8 pixels per millimetre the bar is 80 picture pixels, about 21.9 shown
    // pixels.
    const double factor = double(shown.width()) / picture.width();
    const double barLength = 10.0 * pixelsPerMm * factor;
    QPainter p(&shown);
    p.setRenderHint(QPainter::Antialiasing);
    const int margin = 8, height = 6;
    // The bar sits 8 pixels in from the left and bottom edges and is 6 pixels tall.
    const QRectF bar(margin, shown.height() - margin - height, barLength, height);
    // Black edge and white fill: the bar shows on light and on dark skin.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(bar);
    QFont f = p.font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    const QString caption = _("1 cm");
    const QPointF at(margin, bar.top() - 4);
    p.setPen(Qt::black);
    // Drawing the caption in black at four one-pixel offsets, then in white on top, outlines it so
    // it reads on any background.
    for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        p.drawText(at + d, caption);
    p.setPen(Qt::white);
    p.drawText(at, caption);
    return shown;
}

} // namespace varnel
