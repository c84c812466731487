#pragma once
// Page 2 of the wizard: the analysis region on both photographs and its real width.
//
// Left: the baseline picture warped into the follow-up geometry through Trafo() (see
// registration/TrafoWarp.h); right: the follow-up picture. One rectangle, kept identical on
// both graphs (TwinGraphs), selects the analysis region; the two graphs scroll together.
//
// The page shows the region step of a comparison session: the lesion page leaves the two
// equal-sized pictures, the factors by which it resampled each photograph and the fitted
// transformation in the session; the main window then calls PrepareRegion. AcceptRegion is
// "Next": the width dialog, the session's region step (the checks of workflow/RegionScale.h)
// and its crops.
#include "registration/Trafo.h"

#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>

class QLabel;

namespace varnel {

class ComparisonSession;
class TSimpleGraph;
class TRectangularNode;

class TFormEnterRegionSize;
class TwinGraphs;

class TFrameShowTrafo : public QWidget {
    Q_OBJECT
public:
    explicit TFrameShowTrafo(ComparisonSession& session, QWidget* parent = nullptr);
    ~TFrameShowTrafo() override;

    // The session's map from baseline to follow-up picture pixels; fitted by the lesion page.
    TTrafo& Trafo();
    const TTrafo& Trafo() const;
    // The two pictures of the lesion page (equal size) and the factors by which it resampled
    // the baseline and the follow-up photograph (1.0 when not resampled), in the session.
    void SetPictures(const QImage& baseline, const QImage& followup, double scaleBaseline, double scaleFollowup);
    const QImage& PictureL() const;
    const QImage& PictureR() const;
    double ScaleL() const;
    double ScaleR() const;

    // Warps the baseline, puts both pictures into the graphs, inserts the start rectangle
    // (15 % .. 85 % of each side, or the last visit's region when the session carries one) on
    // both and zooms to fit. Always true.
    bool PrepareRegion();
    // "Next" on page 2. False keeps page 2 (dialog closed, or a check refused the region).
    bool AcceptRegion();

    // The left rectangle in whole picture pixels; empty when there is none.
    QRect Region() const;
    // The crops made by the last accepted region, and its scale in pixels per millimetre.
    const QImage& CropBaseline() const;
    const QImage& CropFollowup() const;
    double PixelsPerMM() const;

    TSimpleGraph* GraphLeft() const { return m_graphL; }
    TSimpleGraph* GraphRight() const { return m_graphR; }
    TRectangularNode* RectLeft() const { return m_rectL; }
    TRectangularNode* RectRight() const { return m_rectR; }
    TFormEnterRegionSize* FormEnterRegionSize() const { return m_form.get(); }
    // "... from your last visit": shown when the session carries the last visit's scale.
    QLabel* LabelFromLastVisit() const { return m_carriedNote; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ComparisonSession& m_session;
    QWidget* m_panelL = nullptr;
    QWidget* m_panelR = nullptr;
    TSimpleGraph* m_graphL = nullptr;
    TSimpleGraph* m_graphR = nullptr;
    TRectangularNode* m_rectL = nullptr;
    TRectangularNode* m_rectR = nullptr;
    TwinGraphs* m_twins = nullptr;
    std::unique_ptr<TFormEnterRegionSize> m_form;
    QLabel* m_carriedNote = nullptr;
};

} // namespace varnel
