#pragma once
// Page 1 of the wizard: the user marks three matching lesions A, B and C on both photographs.
//
// The page shows the combined picture (baseline half left, follow-up half right) on a picture
// graph with three markers, each a line from a lesion in the baseline half to the same lesion
// in the follow-up half, and six magnifier boxes with the surroundings of every marker end at
// full resolution. Joining the pictures and the marker bookkeeping are headless
// (workflow/LesionPairing.h); the page only shows and edits.
//
// The page shows and edits the pictures and markers of a comparison session; the main window
// calls the hooks below from its page sequence; "Next" fits the session's transformation.
#include "app/TPageChrome.h"
#include "workflow/LesionPairing.h"

#include <QWidget>
#include <optional>
#include <vector>
#include <array>

class QLabel;
class QToolButton;

namespace varnel {

class ComparisonSession;
class TFatScrollBar;
class TGraphLink;
class TGraphObject;
class TMagnifierBox;
class TSimpleGraph;

class TFrameMoleMapping : public QWidget {
    Q_OBJECT
public:
    // The "Suggest markers" button goes into the chrome's bottom box (below the graph without one).
    explicit TFrameMoleMapping(ComparisonSession& session, const TPageChrome& chrome = {}, QWidget* parent = nullptr);
    ~TFrameMoleMapping() override;

    // Builds the combined picture from the two photographs as shown on page 0 into the session
    // (the two pictures and their scale factors of the region page) and sets the markers up (anew when
    // the pictures changed or took another size since the last build). False, after "Internal error #187: Missing
    // bitmap", when a photograph is missing. The main window shows page 1 whatever this returns.
    bool PrepareImages(const QImage& baseline, const QImage& followup);
    // "Next" on page 1: writes the twelve marker keys and fits the session's transformation
    // from the pairs A, B, C. False, after telling the user that the
    // points may not lie on a line, keeps the wizard on page 1 and the previous transformation.
    // When a marker still stands at its default place or the fit is implausible for two
    // photographs of one body region (CheckMarkerFit), the person is asked whether to go on;
    // "No" keeps the wizard on page 1 and the previous transformation too.
    bool FitTransformation();
    // "Suggest markers": finds the moles of both pictures and moves A, B and C onto three
    // matching ones (workflow/MarkerSuggestion.h); nothing is written to the run record. When
    // no trustworthy suggestion exists the markers stay where they are. Either way the status
    // bar says what happened. True when the markers were moved.
    bool SuggestMarkers();
    // What the last suggestion said in the status bar.
    const QString& SuggestionStatus() const { return m_suggestionStatus; }
    // The page's one line of what to do, and Suggest markers' outcome under it.
    QLabel* InstructionLabel() const { return m_labelInstruction; }
    QLabel* SuggestionLabel() const { return m_labelSuggestion; }
    QToolButton* SuggestButton() const { return m_suggest; }
    // "Back" on page 1: removes every lesion marker.
    void RemoveMarkers();
    // "Start mole mapping" on the greeting page: removes the markers and sets up the default ones.
    void ResetMarkers();
    // Every load of a photograph calls this, so the next build replaces the markers.
    void SetPicturesChanged() { m_picturesChanged = true; }

    // Removes all markers when `replace`; creates the three default markers if none exist.
    void SetupMarkers(bool replace);
    // A region continued from the history: the follow-up ends of its last comparison's markers
    // A, B, C, in the pixels of that photograph as shown, which is now the baseline named
    // `baselineName`. While that baseline is loaded, new markers start with their baseline end
    // there and their follow-up end at the same relative place of the new photograph, for the
    // person to check; otherwise they start at their default places.
    // With such a baseline, building the picture for a new photograph runs Suggest markers at
    // once; when it finds no trustworthy markers, last time's stay and "Next" asks whether to go
    // on with them unless the person moved one.
    void SetStartMarkers(const QString& baselineName, const std::vector<QPointF>& baselinePoints);
    // True while the baseline is the continued region's last photograph.
    bool Continuing() const;
    // Last time's markers when they stand unchecked (the automatic suggestion found none).
    const std::optional<LesionMarkers>& FallbackMarkers() const { return m_fallback; }

    // For tests and the replay: what the page holds.
    const LesionPictures& Pictures() const { return m_pictures; }
    // The markers A, B, C as the graph holds them (empty captions when there are none).
    LesionMarkers Markers() const;
    TSimpleGraph* Graph() const { return m_graph; }
    TFatScrollBar* ZoomBar() const { return m_zoomBar; }
    QLabel* LabelZoom() const { return m_labelZoom; }
    TMagnifierBox* Magnifier(int marker, int end) const { return m_boxes[std::size_t(marker)][std::size_t(end)]; }
    TGraphLink* Marker(int index) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* buildMarkerPanel(int index);
    void applyZoom();
    void applyMarkerLook(TGraphLink* link, int markerSize, int penWidth) const;
    void wheelZoom(int delta);
    void fitZoom();
    void centreZoomPanel();
    void updateMagnifiers(TGraphObject* object);
    void updateAllMagnifiers();
    void magnifierDragged(int marker, int end, const QPoint& delta);
    int markerIndex(const TGraphObject* object) const;

    void placeMarkers(const LesionMarkers& markers);
    void setSuggestionStatus(const QString& text, bool placed);

    ComparisonSession& m_session;
    QString m_startName;
    std::vector<QPointF> m_startPoints;
    std::optional<LesionMarkers> m_fallback;
    TPageChrome m_chrome;
    const LesionPictures& m_pictures;  // the session's
    bool m_suggesting = false;
    QString m_suggestionStatus;
    QLabel* m_labelInstruction = nullptr;
    QLabel* m_labelSuggestion = nullptr;
    QToolButton* m_suggest = nullptr;
    bool m_picturesChanged = true;
    int m_fitPosition = -1;  // the zoom bar's position of the last fit
    bool m_fitPending = false;

    QWidget* m_panelSG = nullptr;
    TSimpleGraph* m_graph = nullptr;
    QWidget* m_zoomStrip = nullptr;
    QWidget* m_panelZoom = nullptr;
    TFatScrollBar* m_zoomBar = nullptr;
    QLabel* m_labelZoom = nullptr;
    QWidget* m_panelRight = nullptr;
    std::array<std::array<TMagnifierBox*, 2>, 3> m_boxes{};
};

} // namespace varnel
