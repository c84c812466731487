#pragma once
// Page 3 of the wizard: a spot of plain skin evens out the colours of the two crops.
//
// The region page hands over the two crops (SetCrops); PrepareSkinTone shows them with one
// circle, kept identical on both graphs (TwinGraphs), that the person moves onto plain skin.
// CorrectSkinTone is "Next": it corrects both crops in place (workflow/SkinToneCorrection.h), so
// going back and forth corrects the corrected crops again. StartAnalysis hands copies of the
// crops and the pixel scale to the new analysis page.
#include <QImage>
#include <QWidget>

namespace varnel {

class TSimpleGraph;
class TCircularNode;

class TFrameShowAnalysis;
class TwinGraphs;

class TFrameShowSkinTone : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowSkinTone(QWidget* parent = nullptr);

    // The baseline and follow-up crops of the analysis region (24 bits per pixel).
    void SetCrops(const QImage& baseline, const QImage& followup);
    const QImage& CropBaseline() const { return m_cropL; }
    const QImage& CropFollowup() const { return m_cropR; }

    // Shows the crops with a new circle in the middle and zooms to fit. Always true.
    bool PrepareSkinTone();
    // "Next" on page 3: records the circle and corrects both crops (one retry; if it still
    // fails, message #191 and the crops go on as they are). Only a missing circle returns
    // false (message #193).
    bool CorrectSkinTone();
    // After CorrectSkinTone: gives the new analysis page the scale (TFormMain::PixelsPerMM)
    // and copies of both crops. Called once the page is shown.
    void StartAnalysis(TFrameShowAnalysis* page);

    TSimpleGraph* GraphLeft() const { return m_graphL; }
    TSimpleGraph* GraphRight() const { return m_graphR; }
    TCircularNode* CircleLeft() const { return m_circleL; }
    TCircularNode* CircleRight() const { return m_circleR; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void zoomToFit();

    QImage m_cropL, m_cropR;
    // Grey levels the corrections of these crops moved them by, for the change scores.
    double m_toneShift = 0.0;
    QWidget* m_panelL = nullptr;
    QWidget* m_panelR = nullptr;
    TSimpleGraph* m_graphL = nullptr;
    TSimpleGraph* m_graphR = nullptr;
    TCircularNode* m_circleL = nullptr;
    TCircularNode* m_circleR = nullptr;
    TwinGraphs* m_twins = nullptr;
};

} // namespace varnel
