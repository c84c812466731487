#pragma once
// Page 3 of the wizard: a spot of plain skin evens out the colours of the two crops.
//
// The page shows the skin-tone step of a comparison session: the region page leaves the two
// crops in the session; PrepareSkinTone shows them with one circle, kept identical on both
// graphs (TwinGraphs), that the person moves onto plain skin. CorrectSkinTone is "Next": the
// session corrects both crops in place (workflow/SkinToneCorrection.h), so going back and forth
// corrects the corrected crops again. StartAnalysis hands copies of the crops and the pixel
// scale to the new analysis page.
#include "app/TPageChrome.h"

#include <QImage>
#include <QWidget>

namespace varnel {

class ComparisonSession;
class TSimpleGraph;
class TCircularNode;

class TFrameShowAnalysis;
class TwinGraphs;

class TFrameShowSkinTone : public QWidget {
    Q_OBJECT
public:
    // The chrome's Back and Next buttons of the analysis page stay closed while it runs.
    explicit TFrameShowSkinTone(ComparisonSession& session, const TPageChrome& analysisChrome = {},
                                QWidget* parent = nullptr);

    // The baseline and follow-up crops of the analysis region (24 bits per pixel), the session's.
    void SetCrops(const QImage& baseline, const QImage& followup);
    const QImage& CropBaseline() const;
    const QImage& CropFollowup() const;

    // Shows the crops with a new circle on the most even skin of both (workflow/SkinSpot.h;
    // the middle on even skin) and zooms to fit. Always true.
    bool PrepareSkinTone();
    // "Next" on page 3: when the circle holds a mole in either crop, asks first ("Move the
    // circle" keeps the page, false); then records the circle and corrects both crops (one
    // retry; if it still fails, message #191 and the crops go on as they are). A missing
    // circle returns false (message #193).
    bool CorrectSkinTone();
    // After CorrectSkinTone: gives the new analysis page the session's scale and copies of
    // both crops. Called once the page is shown.
    void StartAnalysis(TFrameShowAnalysis* page);

    TSimpleGraph* GraphLeft() const { return m_graphL; }
    TSimpleGraph* GraphRight() const { return m_graphR; }
    TCircularNode* CircleLeft() const { return m_circleL; }
    TCircularNode* CircleRight() const { return m_circleR; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void zoomToFit();

    ComparisonSession& m_session;
    TPageChrome m_analysisChrome;
    QWidget* m_panelL = nullptr;
    QWidget* m_panelR = nullptr;
    TSimpleGraph* m_graphL = nullptr;
    TSimpleGraph* m_graphR = nullptr;
    TCircularNode* m_circleL = nullptr;
    TCircularNode* m_circleR = nullptr;
    TwinGraphs* m_twins = nullptr;
};

} // namespace varnel
