#pragma once
// The question for the real width of the analysis region, in whole centimetres.
//
// A small white dialog, fixed size, centred on its parent: a centred prompt, the numbers-only,
// right-aligned edit EditEstRegionWidth with the unit "cm", what the typed width means (the
// scale in pixels per millimetre, LabelScale, and the region's picture with a bar of 1 cm drawn
// on it, LabelRegionPreview, both following every key) and the command-link button ButtonOk.
// The edit starts empty on every question: a width typed for another region, or a suggested
// one, would be taken over unread; only the width the last visit's scale gives the region
// starts filled in, said to be "from your last visit". KeepText() keeps the last text for the next question (the
// region page asks again after the person chose to correct the width). "Ok" and Enter in the
// edit accept (the region step then writes FormEnterRegionSize/EditEstRegionWidthText into the
// run record); closing the dialog any other way rejects it.
#include <QDateTime>
#include <QDialog>
#include <QImage>

class QCommandLinkButton;
class QLabel;
class QLineEdit;

namespace varnel {

class TFormEnterRegionSize : public QDialog {
    Q_OBJECT
public:
    explicit TFormEnterRegionSize(QWidget* parent = nullptr);

    // The width text as typed.
    QString WidthText() const;
    QLineEdit* EditEstRegionWidth() const { return m_edit; }
    QCommandLinkButton* ButtonOk() const { return m_ok; }
    QLabel* LabelScale() const { return m_scale; }
    QLabel* LabelRegionPreview() const { return m_preview; }

    // The region the width is asked for: its picture (any size) and its width in the pixels of
    // the scale (the region page's pictures).
    void SetRegion(const QImage& picture, int widthPx);
    // The next Execute starts with the text as it is instead of an empty field.
    void KeepText() { m_keepText = true; }
    // The scale card measured the region: the next questions start with its width (whole cm)
    // filled in and say so; while the text stays as filled, the measured scale is the answer
    // (IsMeasured). An empty text forgets the measurement.
    void SetMeasured(const QString& widthText, double pixelsPerMm);
    bool IsMeasured() const;
    // The scale of the last visit (workflow/CarriedScale.h) in pixels per millimetre of the
    // region's picture, 0 for none: the field then starts with the width it gives the region,
    // marked "from your last visit" (dated `date`), and stays editable.
    void SetCarried(double pixelsPerMm, const QDateTime& date);
    // True when the field still shows the width of the last visit's scale: that scale holds.
    bool CarriedKept() const;
    // Shows the dialog modally, centred on `over` when given. True when it ended with "Ok".
    bool Execute(QWidget* over);

    // The region's picture scaled into `box` with a bar of 1 cm (pixelsPerMm * 10 picture
    // pixels, at the picture's scale) at its lower left, captioned "1 cm"; without a usable
    // scale (0, negative, NaN) the picture alone.
    static QImage PreviewWithBar(const QImage& picture, double pixelsPerMm, QSize box);

private:
    void updateMeaning();

    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_unit = nullptr;
    QLabel* m_scale = nullptr;
    QLabel* m_preview = nullptr;
    QCommandLinkButton* m_ok = nullptr;
    QImage m_picture;
    int m_widthPx = 0;
    bool m_keepText = false;
    QString m_measuredText;
    double m_measuredPpmm = 0.0;
    double m_carriedPpm = 0.0;
    QDateTime m_carriedDate;
};

} // namespace varnel
