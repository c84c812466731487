#pragma once
// Page 0's photograph area, owned by the main window: per side (baseline left, follow-up
// right) a zoom bar with the rotate buttons, a scroll box with the photograph, the command-link
// button "Load image" and the name and information boxes.
//
// "Load image" (either side) shows the sample chooser; a sample loads both sides, "Open
// photographs..." loads the user's own files (two files: baseline and follow-up; one file:
// the side whose button was pressed). A load that fails leaves the side exactly as it was.
// SetPicture is the single place where a loaded photograph arrives; it emits LoadedChanged, on
// which the main window enables "Next" of page 0.
//
// Picture files dropped onto a side (its photograph or its load button) load like files from
// the open dialog, with the same checks and messages: one file loads that side, two files
// load baseline and follow-up. The open dialog starts in the folder of the last files chosen
// there, at first in the user's Pictures folder.
#include "workflow/ComparisonSession.h"

#include <QDateTime>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

class QCommandLinkButton;
class QLabel;
class QLineEdit;
class QMimeData;
class QScrollArea;
class QToolButton;

namespace varnel {

class TFatScrollBar;
class TFormLoadDemoImages;
class TPictureBox;

class TPanelLoadImages : public QWidget {
    Q_OBJECT
public:
    // The photographs shown are those of `session`.
    explicit TPanelLoadImages(ComparisonSession& session, QWidget* parent = nullptr);
    ~TPanelLoadImages() override;

    using Side = SessionPhotograph;
    // Puts a photograph on one side (false = baseline/left, true = follow-up/right).
    void SetPicture(bool followup, const Side& side);
    const Side& Baseline() const { return m_side[0]; }
    const Side& Followup() const { return m_side[1]; }
    // The name a side shows in its name box and the status bar instead of its source name
    // (a photograph of the history is named by its region and date, not by its storage path).
    // It holds until another photograph is put on that side; empty shows the source name.
    void SetShownName(bool followup, const QString& name);
    QString ShownName(bool followup) const;
    // Empties one side (its photograph, name and date).
    void ClearSide(bool followup);

    bool BothLoaded() const;
    // The image-dates check: true when the baseline is dated later than the follow-up.
    bool DatesReversed() const;
    // "Swap" of the image-dates question: exchanges the names and angles, loads both sides
    // again from their new names and re-applies each angle. A side whose file can no longer
    // be read keeps the other side's picture as it was shown, so nothing is lost.
    bool SwapImages();
    // Writes EditImageL/R, EditImageDataL/R and AngleL/R into the session's run record.
    void WriteSettings();

    // Loads one side from a source name (sample name or file path). With `userPicked` a file
    // that cannot be read is named in a message. False leaves the side unchanged.
    bool Load(bool followup, const QString& sourceName, bool userPicked = false);
    // "Load Sample 1" / "Load Sample 2": both angles to 0, both sides from the sample pair.
    void LoadSample(int number);
    // Own files: two names load baseline and follow-up, one name loads `followup`'s side.
    void LoadFiles(const QStringList& paths, bool followup);
    // Turns one side clockwise by 90 or 270 degrees (nothing when the side is empty).
    void Rotate(bool followup, int degrees);
    // The rotate buttons: right adds 90 (wrapping at 360), left subtracts 90 (no wrapping).
    void RotateRight(bool followup);
    void RotateLeft(bool followup);
    // What "Load image" does; `followup` is the side of the pressed button.
    void LoadImageClicked(bool followup);
    // The local files among dropped data, in their order; empty when there are none.
    static QStringList DroppedFiles(const QMimeData* data);
    // Where the open dialog starts: the last folder chosen there while it still exists, else
    // the user's Pictures folder, else the home folder.
    QString OpenFolder() const;

    // Recomputes both zoom bars from the shown pictures and refreshes status panels 1 and 2.
    void RecomputeZoomLimits();
    // Puts the page's hint about equal conditions into `box` (the bottom panel's free space).
    void AddHint(QWidget* box);
    // Called on the main window's first showing: puts the pictures at the top-left corner.
    void PrepareFirstShow();

    TFatScrollBar* ZoomBar(bool followup) const { return m_zoomBar[followup ? 1 : 0]; }
    TFormLoadDemoImages* DemoImages() const { return m_demo; }

    // Replaceable for tests: the sample chooser and the open-picture dialog.
    using Chooser = std::function<int(TPanelLoadImages*)>; // a TFormLoadDemoImages::Choice value
    using FilePicker = std::function<QStringList(TPanelLoadImages*)>;
    void SetChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    void SetFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }

    // The scale card (app/ScaleCardPage.h): "Print scale card..." (where to save its PDF), the
    // line under each photograph that holds a card, and the one question for the printed
    // marker's side, asked when a card is first seen and no side was confirmed yet (returns the
    // side, 0 for later). Replaceable for tests.
    void PrintScaleCardClicked();
    QString ScaleCardText(bool followup) const;
    using PathPicker = std::function<QString(TPanelLoadImages*)>;
    using SideAsker = std::function<double(TPanelLoadImages*)>;
    void SetScaleCardPathPicker(PathPicker picker) { m_cardPathPicker = std::move(picker); }
    void SetMarkerSideAsker(SideAsker asker) { m_sideAsker = std::move(asker); }

signals:
    void LoadedChanged();
    // A load replaced a photograph: the lesion page must set up its markers anew.
    void PicturesChanged();
    // The names of the photographs for status panels 1 and 2.
    void StatusText(int panel, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void zoom(int side);
    // A photograph larger than the analysis takes: the size refusal, with the offer to load a
    // reduced copy instead (ReducePhotograph) when it can be reduced. True when the copy loaded.
    bool offerReduction(bool followup, const QString& sourceName, QSize claimed, bool userPicked);
    // Drag-and-drop events of a side's widgets; true when the event was one.
    bool handleDrop(int side, QEvent* event);
    void refreshSide(int side);
    void refreshButtons();
    static QImage placeholderPicture();

    ComparisonSession& m_session;
    std::array<SessionPhotograph, 2>& m_side;
    QImage m_placeholder;
    QScrollArea* m_scroll[2] = {};
    TPictureBox* m_image[2] = {};
    TFatScrollBar* m_zoomBar[2] = {};
    QToolButton* m_rotateLeft[2] = {};
    QToolButton* m_rotateRight[2] = {};
    QCommandLinkButton* m_loadButton[2] = {};
    QLineEdit* m_editName[2] = {};
    QLineEdit* m_editData[2] = {};
    QWidget* m_dropTarget[2][2] = {}; // per side: the photograph panel and the load row
    QString m_lastFolder;
    QString m_shownName[2];
    TFormLoadDemoImages* m_demo = nullptr;
    Chooser m_chooser;
    FilePicker m_filePicker;
    QLabel* m_cardLabel[2] = {};
    PathPicker m_cardPathPicker;
    SideAsker m_sideAsker;
    bool m_sideAsked = false;
    void refreshCard(int side);
    void confirmMarkerSideOnce();
};

} // namespace varnel
