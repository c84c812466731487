/*
 * Builds the analysis progress dialog and controls how Cancel, Esc and close requests behave on
 * it. The run drives the dialog from outside: it fills the two bars and previews through the
 * accessors and names each stage with ShowStage. Pressing Cancel disables the button and fixes the
 * label to a stopping message, so later ShowStage calls no longer overwrite it. Close requests are
 * refused, so the run must hide the window itself.
 */
#include "analysis/view/TFormProgressAnalysis.h"

#include "platform/TLinkedProgressBar.h"
#include "platform/TPictureControl.h"
#include "platform/core/Translate.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Classic flat bars: white trough, the bar in red 100, green 160, blue 220.
const char* BarStyle = "QProgressBar { background: white; border: 1px solid #A0A0A0; border-radius: 0px; }"
                       "QProgressBar::chunk { background: rgb(100, 160, 220); }";

} // namespace

// With CustomizeWindowHint and only the title hint, the frame shows no close, minimise or maximise
// buttons.
TFormProgressAnalysis::TFormProgressAnalysis(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormProgressAnalysis"));
    setWindowTitle(_("Progress"));
    // The dialog is non-modal, so the main window keeps getting events while it shows.
    setModal(false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Taller than the bare bars and previews: the stage's name and Cancel need their rows.
    setFixedSize(275, 349);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(4);
    m_stage = new QLabel(this);
    m_stage->setObjectName(QStringLiteral("LabelStage"));
    m_stage->setStyleSheet(QStringLiteral("color: #639DDB; font-size: 15px;"));
    auto* labelSteps = new QLabel(_("Analysis steps"), this);
    labelSteps->setObjectName(QStringLiteral("LabelAnalysisSteps"));
    m_step = new TLinkedProgressBar(this);
    m_step->setObjectName(QStringLiteral("ProgressBarStep"));
    // The steps bar works in percent.
    m_step->setRange(0, 100);
    auto* labelDetail = new QLabel(_("Analysis step progress"), this);
    labelDetail->setObjectName(QStringLiteral("LabelAnalysisStepProgress"));
    m_detail = new TLinkedProgressBar(this);
    m_detail->setObjectName(QStringLiteral("ProgressBarDetail"));
    // Both bars share one style and height and start empty.
    for (TLinkedProgressBar* bar : {m_step, m_detail}) {
        bar->setStyleSheet(QString::fromLatin1(BarStyle));
        bar->setFixedHeight(17);
        bar->setValue(0);
    }

    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("GridPanelPreview"));
    grid->setAutoFillBackground(true);
    QPalette gridPal = grid->palette();
    gridPal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    grid->setPalette(gridPal);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(4, 4, 4, 4);
    gridLayout->setSpacing(4);
    m_imageNI = new TPictureControl(grid);
    m_imageNI->setObjectName(QStringLiteral("ImageNI"));
    m_imageNaevus = new TPictureControl(grid);
    m_imageNaevus->setObjectName(QStringLiteral("ImageNaevus"));
    gridLayout->addWidget(m_imageNI, 0, 0);
    gridLayout->addWidget(m_imageNaevus, 0, 1);
    gridLayout->setColumnStretch(0, 1);
    // Equal stretch gives the two previews the same width.
    gridLayout->setColumnStretch(1, 1);

    layout->addWidget(m_stage);
    layout->addSpacing(4);
    layout->addWidget(labelSteps);
    layout->addWidget(m_step);
    layout->addSpacing(8);
    layout->addWidget(labelDetail);
    layout->addWidget(m_detail);
    layout->addSpacing(10);
    // Stretch 1 lets the preview grid take whatever height the fixed window leaves after the
    // labels, bars and Cancel.
    layout->addWidget(grid, 1);

    m_cancel = new QPushButton(_("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Without this, the dialog could make Cancel its default button and Enter would stop the run.
    m_cancel->setAutoDefault(false);
    layout->addSpacing(6);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    // Disabling the button first means repeated clicks, or Esc after a click, emit CancelRequested
    // only once.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_cancel->isEnabled())
            return;
        m_cancel->setEnabled(false);
        m_stage->setText(_("Stopping the analysis ..."));
        emit CancelRequested();
    });
}

QString TFormProgressAnalysis::StageName(TAnalysisStage stage)
{
    switch (stage) {
    case TAnalysisStage::Lighting:
        return _("Evening out the lighting");
    case TAnalysisStage::Displacement:
        return _("Finding the displacement");
    case TAnalysisStage::Moles:
        return _("Finding moles");
    case TAnalysisStage::Pairing:
        return _("Pairing");
    case TAnalysisStage::Scoring:
        return _("Scoring");
    }
    // A stage value outside the cases gives an empty name.
    return QString();
}

void TFormProgressAnalysis::ShowStage(TAnalysisStage stage)
{
    // Once Cancel was pressed the window keeps saying so.
    if (m_cancel->isEnabled())
        m_stage->setText(StageName(stage));
}

void TFormProgressAnalysis::ShowCentred()
{
    // Without an owner the window is shown where the platform places it.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    // Processing pending events paints the window before the run takes over the thread.
    QApplication::processEvents();
}

// close() also lands here and is refused, so ending the run has to use hide().
void TFormProgressAnalysis::closeEvent(QCloseEvent* event)
{
    // The window goes when the run ends; stopping it early is Cancel's.
    event->ignore();
}

void TFormProgressAnalysis::keyPressEvent(QKeyEvent* event)
{
    // Plain QDialog would reject on Esc and hide the window. Clicking Cancel instead does nothing
    // once the button is disabled.
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace varnel
