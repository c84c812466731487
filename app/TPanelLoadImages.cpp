/*
 * Builds the load page. Each side (0 baseline, 1 follow-up) gets a white panel with a zoom bar,
 * two rotate buttons and a scroll box around a picture box. Below that sit a load button,
 * read-only name and information boxes and a scale-card label. The per-side state is m_side,
 * initialised from the session's photographs, plus m_shownName. Every load path ends in
 * refreshSide, RecomputeZoomLimits and refreshButtons, which bring widgets and status texts in
 * line with that state. Pictures come from the load button (a sample or a file dialog), from drops
 * on either row of a side, or from SetPicture. A photograph that is too large can be replaced by a
 * reduced copy, and after a file load the card's marker side is asked for at most once.
 */
#include "app/TPanelLoadImages.h"

#include "workflow/ImageLoading.h"
#include "workflow/PhotoReduction.h"
#include "app/TFormLoadDemoImages.h"
#include "app/ScaleCardPage.h"
#include "app/ScaleCardSettings.h"
#include "app/TPictureBox.h"
#include "platform/DialogService.h"
#include "platform/TBusyCursor.h"
#include "platform/TFatScrollBar.h"
#include "platform/core/Translate.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {

namespace {

// Colour of the rotate glyphs in their normal state; Blue.darker(115) is their active state.
const QColor Blue(0x63, 0x9D, 0xDB);

// A round arrow turning clockwise (or, mirrored, anticlockwise).
QIcon RotateGlyph(bool clockwise)
{
    // Draws one 28 x 28 pixmap per icon mode: normal, active and disabled.
    QIcon icon;
    const struct { QIcon::Mode mode; QColor colour; } modes[] = {
        {QIcon::Normal, Blue}, {QIcon::Active, Blue.darker(115)}, {QIcon::Disabled, QColor(0xC8, 0xC8, 0xC8)}};
    for (const auto& m : modes) {
        QPixmap pm(28, 28);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The anticlockwise arrow is the clockwise one mirrored about the pixmap's vertical centre
        // line: translate by the width, then scale x by -1.
        if (!clockwise) {
            p.translate(28, 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(m.colour, 2.6, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are in sixteenths of a degree. The arc starts at 100 degrees and runs 280
        // degrees clockwise, since the span is negative.
        p.drawArc(QRectF(5, 6, 18, 18), 100 * 16, -280 * 16);
        // The arrowhead, a filled triangle near the top of the pixmap.
        QPainterPath head;
        head.moveTo(15.5, 1.5);
        head.lineTo(21, 6.5);
        head.lineTo(14.5, 10);
        head.closeSubpath();
        p.fillPath(head, m.colour);
        p.end();
        icon.addPixmap(pm, m.mode);
    }
    return icon;
}

// Halves to the even neighbour.
int RoundEven(double v) { return int(std::nearbyint(v)); }

} // namespace

TPanelLoadImages::TPanelLoadImages(ComparisonSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_side(session.Photographs())
{
    setObjectName(QStringLiteral("PanelLoadImages"));
    m_placeholder = placeholderPicture();
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("GridPanelImages"));
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Suffixes that give each side's widgets their object names.
    const QString suffix[2] = {QStringLiteral("L"), QStringLiteral("R")};
    for (int i = 0; i < 2; ++i) {
        // Upper row: white panel with the button row and the scroll box.
        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("PanelImage") + suffix[i]);
        panel->setAttribute(Qt::WA_StyledBackground);
        // The stylesheet selects the panel by its own object name, so the white background does
        // not spread to its children.
        panel->setStyleSheet(QStringLiteral("#PanelImage%1 { background: white; }").arg(suffix[i]));
        auto* pv = new QVBoxLayout(panel);
        pv->setContentsMargins(0, 0, 0, 0);
        pv->setSpacing(0);
        auto* row = new QWidget(panel);
        row->setObjectName(QStringLiteral("PanelButtons") + suffix[i]);
        row->setFixedHeight(36);
        auto* rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, 0, 0, 0);
        rh->setSpacing(0);
        auto* barPanel = new QWidget(row);
        barPanel->setObjectName(QStringLiteral("PanelScrollBar") + suffix[i]);
        // The zoom bar is placed by fixed geometry inside its fixed-size panel, not by a layout.
        barPanel->setFixedSize(279, 36);
        m_zoomBar[i] = new TFatScrollBar(barPanel);
        m_zoomBar[i]->setObjectName(QStringLiteral("ZoomBar") + suffix[i]);
        m_zoomBar[i]->setGeometry(8, 6, 240, 24);
        m_zoomBar[i]->SetParams(100, 0, 800);
        StyleZoomBar(m_zoomBar[i]);
        // Each change of a bar's position re-zooms only its own side.
        connect(m_zoomBar[i], &TFatScrollBar::PositionChanged, this, [this, i] { zoom(i); });
        rh->addWidget(barPanel);
        m_rotateLeft[i] = new QToolButton(row);
        m_rotateLeft[i]->setObjectName(QStringLiteral("SpeedButtonRotateLeft") + suffix[i]);
        m_rotateLeft[i]->setIcon(RotateGlyph(false));
        m_rotateLeft[i]->setToolTip(_("Rotate left"));
        m_rotateRight[i] = new QToolButton(row);
        m_rotateRight[i]->setObjectName(QStringLiteral("SpeedButtonRotateRight") + suffix[i]);
        m_rotateRight[i]->setIcon(RotateGlyph(true));
        m_rotateRight[i]->setToolTip(_("Rotate right"));
        for (QToolButton* b : {m_rotateLeft[i], m_rotateRight[i]}) {
            b->setFixedSize(41, 36);
            b->setIconSize(QSize(28, 28));
            b->setAutoRaise(true);
            // The rotate buttons start disabled; refreshButtons enables them once their side holds
            // a picture.
            b->setEnabled(false);
            rh->addWidget(b);
        }
        rh->addStretch(1);
        // i == 1 turns the column index into the followup flag the public methods take.
        connect(m_rotateLeft[i], &QToolButton::clicked, this, [this, i] { RotateLeft(i == 1); });
        connect(m_rotateRight[i], &QToolButton::clicked, this, [this, i] { RotateRight(i == 1); });
        pv->addWidget(row);

        m_scroll[i] = new QScrollArea(panel);
        m_scroll[i]->setObjectName(QStringLiteral("ScrollBoxImage") + suffix[i]);
        m_scroll[i]->setFrameShape(QFrame::NoFrame);
        m_scroll[i]->setAlignment(Qt::AlignCenter);
        // The picture box is not resized by the scroll area; it keeps the size zoom() gives it,
        // and the area scrolls over it.
        m_scroll[i]->setWidgetResizable(false);
        m_scroll[i]->setBackgroundRole(QPalette::Base);
        m_image[i] = new TPictureBox;
        m_image[i]->setObjectName(QStringLiteral("Image") + suffix[i]);
        // The placeholder is shown, and used for zooming, for as long as a side has no picture.
        m_image[i]->SetPicture(m_placeholder);
        m_image[i]->resize(m_placeholder.size());
        m_scroll[i]->setWidget(m_image[i]);
        // This filter lets eventFilter re-zoom the side whenever its scroll area is resized.
        m_scroll[i]->installEventFilter(this);
        pv->addWidget(m_scroll[i], 1);
        grid->addWidget(panel, 0, i);
        // Each side has two drop targets, its upper panel and its lower row. Both accept drops,
        // and both are watched by eventFilter.
        m_dropTarget[i][0] = panel;

        // Lower row: the load button and the name and information boxes.
        auto* lower = new QWidget(this);
        lower->setObjectName(QStringLiteral("PanelLoad") + suffix[i]);
        auto* lh = new QHBoxLayout(lower);
        lh->setContentsMargins(0, 0, 0, 0);
        lh->setSpacing(8);
        m_loadButton[i] = new QCommandLinkButton(_("Load image"), i == 0 ? _("Baseline image") : _("Follow-up image"), lower);
        m_loadButton[i]->setObjectName(QStringLiteral("ButtonLoadImage") + suffix[i]);
        m_loadButton[i]->setFixedWidth(200);
        connect(m_loadButton[i], &QCommandLinkButton::clicked, this, [this, i] { LoadImageClicked(i == 1); });
        lh->addWidget(m_loadButton[i]);
        auto* boxes = new QVBoxLayout;
        boxes->setSpacing(4);
        m_editName[i] = new QLineEdit(lower);
        m_editName[i]->setObjectName(QStringLiteral("EditImage") + suffix[i]);
        m_editData[i] = new QLineEdit(lower);
        m_editData[i]->setObjectName(QStringLiteral("EditImageData") + suffix[i]);
        for (QLineEdit* e : {m_editName[i], m_editData[i]}) {
            e->setReadOnly(true);
            e->setFrame(false);
            e->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #606060; }"));
            boxes->addWidget(e);
        }
        m_cardLabel[i] = new QLabel(lower);
        m_cardLabel[i]->setObjectName(QStringLiteral("LabelScaleCard") + suffix[i]);
        // The card label stays hidden until refreshCard has a text for it.
        m_cardLabel[i]->setVisible(false);
        boxes->addWidget(m_cardLabel[i]);
        boxes->addStretch(1);
        lh->addLayout(boxes, 1);
        grid->addWidget(lower, 1, i);
        m_dropTarget[i][1] = lower;
        for (QWidget* w : m_dropTarget[i]) {
            w->setAcceptDrops(true);
            w->installEventFilter(this);
        }
    }
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // Cards are measured with the side the person confirmed for their print.
    m_session.SetMarkerSideMm(MarkerSideForFinding());
    // The file, marker-side, choice and save dialogs are reached through stored callables, and
    // every call site calls the member. A missing Documents location falls back to the home folder
    // for the suggested card file.
    m_cardPathPicker = [](TPanelLoadImages* panel) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(panel, _("Save the scale card"),
                                            QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(_("scale-card.pdf")),
                                            _("PDF files (*.pdf)"));
    };
    m_sideAsker = [](TPanelLoadImages* panel) { return TFormMarkerSide(panel).Ask(); };
    m_demo = new TFormLoadDemoImages(this);
    // The demo dialog's choice travels as an int; LoadImageClicked turns it back into a Choice.
    m_chooser = [](TPanelLoadImages* panel) { return int(panel->m_demo->Choose()); };
    m_filePicker = [](TPanelLoadImages* panel) {
        const QStringList filters = PictureFileFilters();
        return QFileDialog::getOpenFileNames(panel, _("Open photographs"), panel->OpenFolder(),
                                             filters.join(QStringLiteral(";;")));
    };
}

TPanelLoadImages::~TPanelLoadImages() = default;

// Drawn once in the constructor at 400 x 300, in 24-bit RGB like the loaded pictures.
QImage TPanelLoadImages::placeholderPicture()
{
    QImage img(400, 300, QImage::Format_RGB888);
    img.fill(QColor(0xF4, 0xF4, 0xF4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(140, 105, 120, 85), 12, 12);
    p.drawEllipse(QPointF(200, 148), 24, 24);
    p.drawLine(QPointF(170, 105), QPointF(180, 92));
    p.drawLine(QPointF(180, 92), QPointF(220, 92));
    p.drawLine(QPointF(220, 92), QPointF(230, 105));
    return img;
}

// ---- Loading ---------------------------------------------------------------------------

void TPanelLoadImages::LoadImageClicked(bool followup)
{
    // A sample choice loads both sides, whichever button was pressed; only opened files go to the
    // clicked side.
    const auto choice = TFormLoadDemoImages::Choice(m_chooser(this));
    switch (choice) {
    case TFormLoadDemoImages::Choice::Sample1:
        LoadSample(1);
        break;
    case TFormLoadDemoImages::Choice::Sample2:
        LoadSample(2);
        break;
    case TFormLoadDemoImages::Choice::OpenFiles: {
        const QStringList paths = m_filePicker(this);
        // The first chosen file's folder is remembered for the next open dialog. A cancelled
        // dialog gives no paths, and LoadFiles then returns at once.
        if (!paths.isEmpty())
            m_lastFolder = QFileInfo(paths.first()).absolutePath();
        LoadFiles(paths, followup);
        break;
    }
    case TFormLoadDemoImages::Choice::None:
        break;
    }
}

QString TPanelLoadImages::OpenFolder() const
{
    // The folder is picked in this order: the last folder if it is still a directory, then the
    // Pictures location, then home.
    if (!m_lastFolder.isEmpty() && QFileInfo(m_lastFolder).isDir())
        return m_lastFolder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QStringList TPanelLoadImages::DroppedFiles(const QMimeData* data)
{
    QStringList paths;
    // Null data or data without URLs gives no paths, and so do non-local URLs.
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << url.toLocalFile();
    return paths;
}

bool TPanelLoadImages::handleDrop(int s, QEvent* event)
{
    // Drag events return true whether accepted or ignored, so eventFilter stops them at the
    // target; all other events pass on.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // DragEnter is handled through the same cast, since QDragEnterEvent derives from
        // QDragMoveEvent.
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (DroppedFiles(e->mimeData()).isEmpty())
            e->ignore();
        else
            e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFiles(e->mimeData());
        if (paths.isEmpty()) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        // The load may ask the user; the drag source is let go first.
        QMetaObject::invokeMethod(this, [this, paths, s] {
            try {
                // The queued call runs after the drop event has returned. An exception from
                // loading becomes an error message and does not leave the event loop.
                LoadFiles(paths, s == 1);
            } catch (const std::exception& error) {
                DialogService::instance().message(this, QString::fromLocal8Bit(error.what()), DialogService::Icon::Error);
            }
        }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void TPanelLoadImages::LoadSample(int number)
{
    const QString base = QStringLiteral("Image %1").arg(number);
    // The angles are reset first, because Load keeps the stored angle for loads the user did not
    // pick.
    m_side[0].angle = 0;
    m_side[1].angle = 0;
    // Samples load by the names "Image n L" and "Image n R".
    Load(false, base + QStringLiteral(" L"));
    Load(true, base + QStringLiteral(" R"));
    RecomputeZoomLimits();
    refreshButtons();
}

void TPanelLoadImages::LoadFiles(const QStringList& paths, bool followup)
{
    if (paths.isEmpty())
        return;
    // Two or more paths fill both sides with the first two, in order, whatever side was clicked,
    // and further paths are ignored. A single path goes to the clicked side.
    if (paths.size() >= 2) {
        Load(false, paths[0], true);
        Load(true, paths[1], true);
    } else {
        Load(followup, paths[0], true);
    }
    RecomputeZoomLimits();
    refreshButtons();
    // Only file loads can ask for the marker side; sample loads never do.
    confirmMarkerSideOnce();
}

bool TPanelLoadImages::Load(bool followup, const QString& sourceName, bool userPicked)
{
    DecodedPhotograph decoded;
    QDateTime date;
    {
        // The busy cursor covers only decoding and date reading, and ends before any dialog
        // appears.
        TBusyCursor busy;
        decoded = DecodePhotograph(sourceName);
        if (decoded.status == DecodeStatus::Ok)
            date = PhotographDate(sourceName, QLocale());
    }
    if (decoded.status == DecodeStatus::TooLarge)
        return offerReduction(followup, sourceName, decoded.claimedSize, userPicked);
    if (decoded.status != DecodeStatus::Ok) {
        // Only files the user picked report a refusal; sample and swap loads fail quietly with
        // false.
        if (userPicked) {
            DialogService::Request r;
            r.caption = _("Error - Load image");
            r.text = LoadRefusalText(sourceName, decoded.status);
            r.icon = DialogService::Icon::Warning;
            DialogService::instance().ask(this, r);
        }
        return false;
    }
    const int s = followup ? 1 : 0;
    Side side;
    side.picture = decoded.picture;
    side.sourceName = sourceName;
    side.date = date;
    side.angle = userPicked ? 0 : m_side[s].angle; // sample loads: the caller set the angles
    // The whole side is replaced, so fields other than picture, name, date and angle go back to
    // their defaults.
    m_side[s] = side;
    // The shown name is cleared, so the new source name shows.
    m_shownName[s].clear();
    refreshSide(s);
    emit PicturesChanged();
    emit LoadedChanged();
    return true;
}

bool TPanelLoadImages::offerReduction(bool followup, const QString& sourceName, QSize claimed, bool userPicked)
{
    enum { ReduceAnswer = 100 };
    DialogService::Request r;
    r.caption = _("Error - Image size");
    // The title with the size appears only when the decoder reported a valid size.
    if (claimed.isValid())
        r.title = _("The photograph \"%1\" is %2 x %3 pixels.")
                      .arg(QFileInfo(sourceName).fileName())
                      .arg(claimed.width())
                      .arg(claimed.height());
    r.text = _("This image size is not supported. Maximum image size is 6016 x 4000 Pixel.");
    r.icon = DialogService::Icon::Warning;
    const bool reducible = CanReduce(claimed);
    // The Reduce answer, with Cancel as the default, is offered only for a size CanReduce accepts.
    if (reducible) {
        const QSize to = ReducedSize(claimed);
        r.text += QStringLiteral("\n\n")
            + _("Varnel Home can work with a copy reduced to %1 x %2 pixels instead. The photograph itself stays as it is.")
                  .arg(to.width())
                  .arg(to.height());
        r.custom = {{_("Reduce"), ReduceAnswer}};
        r.commonButtons = DialogService::ButtonCancel;
        r.defaultResult = DialogService::Cancel;
    }
    // Returns false unless a reducible photograph got the Reduce answer.
    if (DialogService::instance().ask(this, r) != ReduceAnswer || !reducible)
        return false;
    ReducedPhotograph reduced;
    {
        TBusyCursor busy;
        reduced = ReducePhotograph(sourceName);
    }
    // An empty path means the reduction failed; reduced.error says why.
    if (reduced.path.isEmpty()) {
        DialogService::instance().message(this, reduced.error, DialogService::Icon::Warning, _("Error - Image size"));
        return false;
    }
    return Load(followup, reduced.path, userPicked);
}

void TPanelLoadImages::SetPicture(bool followup, const Side& side)
{
    const int s = followup ? 1 : 0;
    // The shown name survives only when the same source is set again with a picture.
    if (side.sourceName != m_side[s].sourceName || side.picture.isNull())
        m_shownName[s].clear();
    m_side[s] = side;
    // Pictures set from outside are brought to 24-bit RGB when they come in another format.
    if (!m_side[s].picture.isNull() && m_side[s].picture.format() != QImage::Format_RGB888)
        m_side[s].picture = m_side[s].picture.convertToFormat(QImage::Format_RGB888);
    refreshSide(s);
    RecomputeZoomLimits();
    refreshButtons();
    emit PicturesChanged();
    emit LoadedChanged();
    confirmMarkerSideOnce();
}

void TPanelLoadImages::refreshCard(int s)
{
    // One style marks a trusted card and another any other card. An empty text, such as for a side
    // without a picture, hides the label.
    const QString text = ScaleCardText(s == 1);
    const bool trusted = m_session.Card(s == 1).trusted;
    m_cardLabel[s]->setText(text);
    m_cardLabel[s]->setStyleSheet(trusted ? QStringLiteral("color: #2E7D32; font-weight: bold;")
                                          : QStringLiteral("color: #C0392B;"));
    m_cardLabel[s]->setVisible(!text.isEmpty());
}

QString TPanelLoadImages::ScaleCardText(bool followup) const
{
    return m_side[followup ? 1 : 0].picture.isNull() ? QString() : ScaleCardFoundText(m_session.Card(followup));
}

void TPanelLoadImages::confirmMarkerSideOnce()
{
    // Asks at most once per panel, never without an asker, never once a side has been confirmed,
    // and only when either session card was found.
    if (m_sideAsked || !m_sideAsker || ConfirmedMarkerSideMm() > 0.0)
        return;
    if (!m_session.Card(false).found && !m_session.Card(true).found)
        return;
    // The flag is set before asking, so a non-positive answer also counts as asked and leaves the
    // setting as it was.
    m_sideAsked = true;
    const double side = m_sideAsker(this);
    if (side <= 0.0)
        return;
    // The side is saved and applied to the session, and both labels are refreshed, since each card
    // text depends on it.
    SaveConfirmedMarkerSideMm(side);
    m_session.SetMarkerSideMm(side);
    refreshCard(0);
    refreshCard(1);
}

void TPanelLoadImages::PrintScaleCardClicked()
{
    // Without a path picker the card is given an empty path.
    PrintScaleCard(window(), [this] { return m_cardPathPicker ? m_cardPathPicker(this) : QString(); });
}

void TPanelLoadImages::refreshSide(int s)
{
    const Side& side = m_side[s];
    m_image[s]->SetPicture(side.picture.isNull() ? m_placeholder : side.picture);
    m_editName[s]->setText(ShownName(s == 1));
    m_editData[s]->setText(side.picture.isNull() ? QString() : ImageInfoText(side.picture.size(), side.date, QLocale()));
    // The cursor goes back to the start, so a long name shows from its beginning.
    m_editName[s]->setCursorPosition(0);
    refreshCard(s);
}

void TPanelLoadImages::refreshButtons()
{
    for (int i = 0; i < 2; ++i) {
        const bool loaded = !m_side[i].picture.isNull();
        m_rotateLeft[i]->setEnabled(loaded);
        m_rotateRight[i]->setEnabled(loaded);
    }
}

bool TPanelLoadImages::BothLoaded() const
{
    return m_session.BothLoaded();
}

bool TPanelLoadImages::DatesReversed() const
{
    return m_session.DatesReversed();
}

bool TPanelLoadImages::SwapImages()
{
    // Both sides are copied first, because side 0 is overwritten before side 1 reads its source.
    const Side before[2] = {m_side[0], m_side[1]};
    const QString names[2] = {m_shownName[0], m_shownName[1]};
    for (int s = 0; s < 2; ++s) {
        const Side& from = before[1 - s];
        // The angle is set before Load, which keeps the stored angle for loads the user did not
        // pick; it is set again afterwards.
        m_side[s].angle = from.angle;
        if (Load(s == 1, from.sourceName)) {
            m_side[s].angle = from.angle;
            // RotateLeft can leave negative angles, so the angle is normalised before the quarter
            // turns are chosen. 90 gives one 90-degree turn, 180 gives two, and 270 gives one
            // 270-degree turn.
            const int a = NormalisedAngle(from.angle);
            if (a == 90 || a == 180)
                Rotate(s == 1, 90);
            if (a == 180)
                Rotate(s == 1, 90);
            if (a == 270)
                Rotate(s == 1, 270);
        } else {
            // The file is gone or changed: keep the picture as it was shown.
            m_side[s] = from;
            refreshSide(s);
        }
    }
    // The names go with their photographs.
    for (int s = 0; s < 2; ++s) {
        // A shown name moves with its photograph only when the reload kept that source name.
        m_shownName[s] = m_side[s].sourceName == before[1 - s].sourceName ? names[1 - s] : QString();
        refreshSide(s);
    }
    RecomputeZoomLimits();
    refreshButtons();
    emit LoadedChanged();
    return BothLoaded();
}

void TPanelLoadImages::WriteSettings()
{
    // The information texts of both boxes, as shown, are recorded by the session.
    const QString dataTexts[2] = {m_editData[0]->text(), m_editData[1]->text()};
    m_session.RecordPhotographs(dataTexts);
}

// ---- Rotation --------------------------------------------------------------------------

void TPanelLoadImages::Rotate(bool followup, int degrees)
{
    // The angle is left alone, and the callers update it. The zoom is left to RecomputeZoomLimits.
    Side& side = m_side[followup ? 1 : 0];
    if (side.picture.isNull())
        return;
    TBusyCursor busy;
    side.picture = RotatePicture(side.picture, degrees);
    m_image[followup ? 1 : 0]->SetPicture(side.picture);
}

void TPanelLoadImages::RotateRight(bool followup)
{
    Side& side = m_side[followup ? 1 : 0];
    if (side.picture.isNull())
        return;
    Rotate(followup, 90);
    // RotateRight keeps the angle in 0 .. 359; RotateLeft only subtracts, so 0 becomes -90.
    side.angle += 90;
    if (side.angle >= 360)
        side.angle -= 360;
    RecomputeZoomLimits();
}

void TPanelLoadImages::RotateLeft(bool followup)
{
    Side& side = m_side[followup ? 1 : 0];
    if (side.picture.isNull())
        return;
    Rotate(followup, 270);
    side.angle -= 90;
    RecomputeZoomLimits();
}

// ---- Zoom ------------------------------------------------------------------------------

void TPanelLoadImages::zoom(int s)
{
    // Does nothing while the bar is disabled.
    if (!m_zoomBar[s]->isEnabled())
        return;
    const QImage& picture = m_side[s].picture.isNull() ? m_placeholder : m_side[s].picture;
    QScrollArea* box = m_scroll[s];
    QScrollBar* bars[2] = {box->horizontalScrollBar(), box->verticalScrollBar()};
    const QSize view = box->viewport()->size();
    const QSize old = m_image[s]->size();
    const int client[2] = {view.width(), view.height()};
    const int extent[2] = {old.width(), old.height()};
    // The relative centre of the view, per direction, while the picture is larger than the view.
    double centre[2] = {0.5, 0.5};
    for (int d = 0; d < 2; ++d)
        if (extent[d] > client[d] && extent[d] > 0)
            centre[d] = (client[d] / 2.0 + bars[d]->value()) / extent[d];
    const double z = BarPositionToZoom(m_zoomBar[s]->Position());
    // Each side is at least 1 pixel, so the box never collapses to zero size.
    int now[2] = {std::max(1, RoundEven(picture.width() * z)), std::max(1, RoundEven(picture.height() * z))};
    // A bar position is a whole number, so the fitting zoom can come out a hair too large;
    // one pixel more than the view would only bring up a scroll bar for nothing.
    for (int d = 0; d < 2; ++d)
        if (now[d] == client[d] + 1)
            now[d] = client[d];
    m_image[s]->resize(now[0], now[1]);
    // Scrolling happens only where the picture is larger than the view.
    for (int d = 0; d < 2; ++d)
        if (now[d] > client[d])
            bars[d]->setValue(RoundEven(now[d] * centre[d] - client[d] / 2.0));
}

void TPanelLoadImages::RecomputeZoomLimits()
{
    for (int i = 0; i < 2; ++i) {
        const QImage& picture = m_side[i].picture.isNull() ? m_placeholder : m_side[i].picture;
        // The blocker keeps the limit change from firing PositionChanged; zoom is then called once
        // explicitly.
        const QSignalBlocker block(m_zoomBar[i]);
        SetZoomBarLimits(m_zoomBar[i], picture.size(), m_scroll[i]->viewport()->size());
        zoom(i);
        m_zoomBar[i]->update();
    }
    // A sample's name is a text of the program and speaks the program's language.
    for (int i = 0; i < 2; ++i) {
        const QString& name = m_side[i].sourceName;
        // Status panels 1 and 2 show the shown name if one is set, otherwise a sample's translated
        // name, otherwise the file name without its folder.
        emit StatusText(i + 1, !m_shownName[i].isEmpty() ? m_shownName[i]
                               : FindSample(name)        ? _(name.toUtf8().constData())
                                                         : QFileInfo(name).fileName());
    }
}

void TPanelLoadImages::SetShownName(bool followup, const QString& name)
{
    const int s = followup ? 1 : 0;
    // A side without a picture gets no shown name.
    m_shownName[s] = m_side[s].picture.isNull() ? QString() : name;
    refreshSide(s);
    RecomputeZoomLimits();
}

QString TPanelLoadImages::ShownName(bool followup) const
{
    const int s = followup ? 1 : 0;
    return m_shownName[s].isEmpty() ? m_side[s].sourceName : m_shownName[s];
}

void TPanelLoadImages::ClearSide(bool followup)
{
    // An already empty side is left alone. Otherwise SetPicture with an empty Side also clears its
    // shown name and updates the widgets.
    if (m_side[followup ? 1 : 0].picture.isNull() && m_side[followup ? 1 : 0].sourceName.isEmpty())
        return;
    SetPicture(followup, Side{});
}

void TPanelLoadImages::AddHint(QWidget* box)
{
    // Without a box or a layout in it, nothing is added.
    if (!box || !box->layout())
        return;
    auto* card = new QPushButton(_("Print scale card..."), box);
    card->setObjectName(QStringLiteral("ButtonPrintScaleCard"));
    card->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    card->setToolTip(_("A card to lay beside the region when photographing: the program takes the scale from it."));
    connect(card, &QPushButton::clicked, this, &TPanelLoadImages::PrintScaleCardClicked);
    box->layout()->addWidget(card);
    auto* hint = new QLabel(_("The photos must have been taken under nearly identical conditions (angle, distance, lighting)."), box);
    hint->setObjectName(QStringLiteral("LabelHint"));
    hint->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 16px;"));
    hint->setWordWrap(true);
    box->layout()->addWidget(hint);
}

void TPanelLoadImages::PrepareFirstShow()
{
    for (int i = 0; i < 2; ++i) {
        // Every scroll box goes back to its top-left corner.
        m_scroll[i]->horizontalScrollBar()->setValue(0);
        m_scroll[i]->verticalScrollBar()->setValue(0);
    }
}

bool TPanelLoadImages::eventFilter(QObject* watched, QEvent* event)
{
    // A scroll area's resize re-zooms its side but is not consumed.
    if (event->type() == QEvent::Resize)
        for (int i = 0; i < 2; ++i)
            if (watched == m_scroll[i])
                zoom(i);
    // Drag and drop events on a side's targets are consumed once handleDrop has dealt with them.
    for (int i = 0; i < 2; ++i)
        for (QWidget* target : m_dropTarget[i])
            if (watched == target && handleDrop(i, event))
                return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace varnel
