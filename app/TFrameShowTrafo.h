#pragma once
// Page 2 of the wizard: the analysis region on both photographs and its real width.
// The main window calls the hooks below from its page sequence.
#include "registration/Trafo.h"

#include <QImage>
#include <QWidget>

namespace varnel {

class TFrameShowTrafo : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowTrafo(QWidget* parent = nullptr);

    // Sets the page up after the lesion page fitted the transformation. False keeps page 1.
    bool PrepareRegion();
    // "Next" on page 2: the region-width dialog and the resolution checks; on success the two
    // crops go to the skin-tone page and the pixel scale to TFormMain::SetPixelsPerMM.
    // False keeps page 2.
    bool AcceptRegion();

    // The map from baseline to follow-up picture coordinates, fitted by the lesion page.
    TTrafo& Trafo() { return m_trafo; }
    const TTrafo& Trafo() const { return m_trafo; }

    // The two equal-sized pictures the lesion page made of the photographs, and the factor by
    // which each photograph was resampled for them (1.0 when it was not).
    void SetPictures(const QImage& baseline, const QImage& followup, double scaleL, double scaleR);
    const QImage& PictureL() const { return m_pictureL; }
    const QImage& PictureR() const { return m_pictureR; }
    double ScaleL() const { return m_scaleL; }
    double ScaleR() const { return m_scaleR; }

private:
    TTrafo m_trafo;
    QImage m_pictureL;
    QImage m_pictureR;
    double m_scaleL = 1.0;
    double m_scaleR = 1.0;
};

} // namespace varnel
