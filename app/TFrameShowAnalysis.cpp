#include "app/TFrameShowAnalysis.h"

#include "analysis/AnalysisRun.h"
#include "analysis/view/TFormProgressAnalysis.h"
#include "analysis/view/TGraphNaevusCanvas.h"
#include "app/TFormMain.h"
#include "app/TSettings.h"
#include "platform/DialogService.h"
#include "platform/GraphPanel.h"
#include "platform/TBusyCursor.h"
#include "platform/TLinkedProgressBar.h"
#include "platform/TPictureControl.h"
#include "platform/TSimpleGraph.h"
#include "platform/core/Translate.h"
#include "platform/core/ZoomScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <exception>

namespace varnel {

TFrameShowAnalysis::TFrameShowAnalysis(QWidget* parent)
    : QWidget(parent)
{
    // The name is the section of this page in the run record.
    setObjectName(QStringLiteral("FrameShowAnalysis"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* canvases = new QHBoxLayout;
    canvases->setSpacing(4);
    QWidget* panelL = NewGraphPanel(this, QStringLiteral("PanelCanvasL"));
    QWidget* panelR = NewGraphPanel(this, QStringLiteral("PanelCanvasR"));
    m_canvasL = new TSimpleGraph(panelL);
    m_canvasL->setObjectName(QStringLiteral("CanvasL"));
    m_canvasR = new TSimpleGraph(panelR);
    m_canvasR->setObjectName(QStringLiteral("CanvasR"));
    panelL->layout()->addWidget(m_canvasL);
    panelR->layout()->addWidget(m_canvasR);
    for (TSimpleGraph* g : {m_canvasL, m_canvasR})
        g->setCommandMode(cmPan);
    canvases->addWidget(panelL, 1);
    canvases->addWidget(panelR, 1);
    layout->addLayout(canvases, 1);
    m_counts = new QLabel(this);
    m_counts->setObjectName(QStringLiteral("LabelCounts"));
    m_counts->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(m_counts);
    m_markersL = std::make_unique<TGraphNaevusCanvas>(m_canvasL);
    m_markersR = std::make_unique<TGraphNaevusCanvas>(m_canvasR);
}

TFrameShowAnalysis::~TFrameShowAnalysis()
{
    // The moles take their markers off the canvases before the canvases go.
    m_run.reset();
}

void TFrameShowAnalysis::SetInput(double pixelsPerMM, const QImage& baseline, const QImage& followup)
{
    m_pixelsPerMM = pixelsPerMM;
    m_baseline = baseline;
    m_followup = followup;
    SetUpCanvas(m_canvasL, m_baseline);
    SetUpCanvas(m_canvasR, m_followup);
}

void TFrameShowAnalysis::SetCaption(const QString& text)
{
    TFormMain* form = TFormMain::Instance();
    QWidget* top = form ? form->TopPanel(TFormMain::PageShowAnalysis) : nullptr;
    if (QLabel* heading = top ? top->findChild<QLabel*>(QStringLiteral("LabelHeading")) : nullptr)
        heading->setText(text);
}

void TFrameShowAnalysis::SetUpCanvas(TSimpleGraph* canvas, const QImage& picture)
{
    canvas->clearObjects();
    canvas->setBackground(picture);
    canvas->setGraphBounds(QRectF(QPointF(0, 0), QSizeF(picture.size())));
}

void TFrameShowAnalysis::FitCanvases()
{
    for (TSimpleGraph* g : {m_canvasL, m_canvasR})
        if (!g->background().isNull() && g->viewport()->width() > 0)
            g->setZoom(FitZoom(g->background().size(), g->viewport()->size()));
}

void TFrameShowAnalysis::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitCanvases();
}

void TFrameShowAnalysis::StartRun()
{
    SetCaption(_("Analysis running ..."));
    m_run.reset();
    SetUpCanvas(m_canvasL, m_baseline);
    SetUpCanvas(m_canvasR, m_followup);
    FitCanvases();
    m_counts->clear();
    m_run = std::make_unique<TAnalysisRun>(m_baseline, m_followup, m_pixelsPerMM);

    auto progress = std::make_unique<TFormProgressAnalysis>(window());
    progress->ImageNI()->SetPicture(m_baseline);
    progress->ImageNaevus()->SetPicture(m_followup);
    progress->ShowCentred();
    TAnalysisSinks sinks;
    sinks.StepBar = progress->ProgressBarStep();
    sinks.DetailBar = progress->ProgressBarDetail();
    sinks.PreviewNI = progress->ImageNI();
    sinks.PreviewNaevus = progress->ImageNaevus();
    sinks.CanvasL = m_markersL.get();
    sinks.CanvasR = m_markersR.get();
    bool finished = false;
    {
        TBusyCursor wait;
        try {
            m_run->Run(sinks);
            finished = true;
        } catch (const std::exception& e) {
            DialogService::instance().message(this, _("The analysis failed: %1").arg(QString::fromLocal8Bit(e.what())),
                                              DialogService::Icon::Error);
        }
        m_run->ReleasePreviews();
    }
    progress.reset();
    if (!finished) {
        m_run.reset();
        SetUpCanvas(m_canvasL, m_baseline);
        SetUpCanvas(m_canvasR, m_followup);
        SetCaption(_("Check analysis results"));
        return;
    }
    ShowStates();
    FitCanvases();
    SetCaption(_("Check analysis results"));
    WriteLimit();
    WriteSetting(objectName(), QStringLiteral("NaevusImageL"), QString::asprintf("%i", m_run->ImageL->Count()));
    WriteSetting(objectName(), QStringLiteral("NaevusImageR"), QString::asprintf("%i", m_run->ImageR->Count()));
}

void TFrameShowAnalysis::ShowStates()
{
    int check = 0;
    for (const auto& pair : m_run->Assessment.Pairs)
        if (pair->IsSuspicious())
            ++check;
    for (TNaevusImage* image : {m_run->ImageL.get(), m_run->ImageR.get()})
        for (int i = 0; i < image->Count(); ++i)
            image->Get(i)->DrawMarker(StateColour(image->Get(i)), 0);
    m_counts->setText(_("Baseline: %1 moles, follow-up: %2 moles, %3 to check")
                          .arg(m_run->ImageL->Count())
                          .arg(m_run->ImageR->Count())
                          .arg(check));
}

void TFrameShowAnalysis::WriteLimit()
{
    WriteSetting(objectName(), QStringLiteral("ScoreSuspiciousLimit"), QString::number(ScoreSuspiciousLimit, 'g', 15));
}

} // namespace varnel
