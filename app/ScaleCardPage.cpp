/*
 * Gives the first page its scale-card parts: the translated line that describes a card found in a
 * photograph, the steps that save the printable card and offer to open it, and the modal question
 * for the side of the person's own print. Numbers here use the person's locale, unlike the
 * command-line output.
 */
#include "app/ScaleCardPage.h"

#include "platform/DialogService.h"
#include "platform/core/Translate.h"
#include "report/ScaleCardPdf.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace varnel {

// Three cases: no card gives an empty string, an untrusted card names its obliquity in whole
// degrees, and a trusted one gives its scale to one decimal, so 9.83 becomes "9.8".
QString ScaleCardFoundText(const ScaleCardFind& card)
{
    if (!card.found)
        return QString();
    const QLocale locale;
    if (!card.trusted)
        return _("scale card found, but photographed too obliquely (%1 degrees) to measure")
            .arg(locale.toString(card.obliquityDeg, 'f', 0));
    return _("scale card found: %1 pixels per millimetre").arg(locale.toString(card.pixelsPerMm, 'f', 1));
}

void PrintScaleCard(QWidget* parent, const std::function<QString()>& pickPath)
{
    // A missing callback counts as a cancelled choice: nothing is written and no message is shown.
    const QString path = pickPath ? pickPath() : QString();
    if (path.isEmpty())
        return;
    QString error;
    if (!WriteScaleCardPdf(path, error)) {
        DialogService::instance().message(parent, error, DialogService::Icon::Error);
        return;
    }
    // Result codes for the two custom buttons. They only need to differ from each other, since
    // commonButtons is cleared and no standard button can be returned.
    enum { Open = 100, Close = 101 };
    DialogService::Request q;
    q.caption = _("Scale card");
    q.title = _("The scale card was saved as %1.").arg(QFileInfo(path).fileName());
    // The side named in the advice is the card's own nominal side, not a side the person
    // confirmed.
    q.text = _("Print it at 100 % (\"Actual size\"), never with \"Fit to page\", and check the black square with a "
               "ruler: %1 mm a side.")
                 .arg(QLocale().toString(scalecard::MarkerSideMm, 'f', 0));
    q.icon = DialogService::Icon::Information;
    q.custom = {{_("Open to print"), Open}, {_("Close"), Close}};
    q.commonButtons = 0;
    q.defaultResult = Open;
    if (DialogService::instance().ask(parent, q) == Open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

TFormMarkerSide::TFormMarkerSide(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormMarkerSide"));
    setWindowTitle(_("Scale card"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(_("A photograph shows your scale card. Measure the black square of your print with a ruler: "
                              "how long is its side? The program keeps it and asks only once."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_side = new QDoubleSpinBox(this);
    m_side->setObjectName(QStringLiteral("EditMarkerSide"));
    // The range keeps any accepted answer within the limits the settings accept; the box starts at
    // the card's nominal side and moves in half-millimetre steps.
    m_side->setRange(scalecard::MinMarkerSideMm, scalecard::MaxMarkerSideMm);
    m_side->setDecimals(1);
    m_side->setSingleStep(0.5);
    m_side->setValue(scalecard::MarkerSideMm);
    m_side->setSuffix(QStringLiteral(" mm"));
    layout->addWidget(m_side);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(_("Keep this side"), QDialogButtonBox::AcceptRole);
    buttons->addButton(_("Later"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setFixedWidth(420);
}

double TFormMarkerSide::Ask()
{
    // "Later" and closing the dialog both reject, so either gives 0.
    return exec() == QDialog::Accepted ? m_side->value() : 0.0;
}

} // namespace varnel
