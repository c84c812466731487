/*
 * Builds a modal chooser that shows the two built-in sample pairs as thumbnails in a two-by-two
 * grid, with a load button beside each pair and one button for the user's own photographs. Each
 * button stores its Choice through choose and accepts the dialog, so Choose returns that choice
 * once exec ends; every other way out returns None. Thumbnails are decoded only on the first show,
 * and the status bar is added under the grid at that time too.
 */
#include "app/TFormLoadDemoImages.h"

#include "workflow/ImageLoading.h"
#include "platform/TStatusBarPro.h"
#include "platform/core/Translate.h"

#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

namespace {
// Width in pixels at which every thumbnail is decoded; the height follows each sample's aspect
// ratio.
constexpr int ThumbnailWidth = 300;
}

TFormLoadDemoImages::TFormLoadDemoImages(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormLoadDemoImages"));
    setWindowTitle(_("Load Demo Images"));
    setMinimumSize(640, 480);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* gridPanel = new QWidget(this);
    gridPanel->setObjectName(QStringLiteral("GridPanel1"));
    auto* grid = new QGridLayout(gridPanel);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 120);
    const char* pictureNames[4] = {"Image1L", "Image1R", "Image2L", "Image2R"};
    for (int i = 0; i < 4; ++i) {
        m_picture[i] = new QLabel(gridPanel);
        m_picture[i]->setObjectName(QLatin1String(pictureNames[i]));
        m_picture[i]->setAlignment(Qt::AlignCenter);
        m_picture[i]->setMinimumSize(160, 120);
        // The Ignored size policy keeps a large pixmap from widening the grid; the label simply
        // takes the space the layout gives it.
        m_picture[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        // Index i goes to row i / 2 and column i % 2. So 0 and 1 fill the first row (sample 1,
        // left and right) and 2 and 3 fill the second, matching the button rows beside them.
        grid->addWidget(m_picture[i], i / 2, i % 2);
    }
    auto* sample1 = new QPushButton(_("Load Sample 1"), gridPanel);
    sample1->setObjectName(QStringLiteral("ButtonLoadSample1"));
    auto* sample2 = new QPushButton(_("Load Sample 2"), gridPanel);
    sample2->setObjectName(QStringLiteral("ButtonLoadSample2"));
    for (QPushButton* b : {sample1, sample2})
        b->setFixedWidth(120);
    grid->addWidget(sample1, 0, 2, Qt::AlignCenter);
    grid->addWidget(sample2, 1, 2, Qt::AlignCenter);
    auto* open = new QPushButton(_("Open photographs..."), gridPanel);
    open->setObjectName(QStringLiteral("ButtonOpenPhotographs"));
    open->setToolTip(_("Load your own photographs: choose the baseline and the follow-up image together, or one image for the side whose button you pressed."));
    grid->addWidget(open, 2, 0, 1, 3, Qt::AlignRight);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
    outer->addWidget(gridPanel, 1);

    connect(sample1, &QPushButton::clicked, this, [this] { choose(Choice::Sample1); });
    connect(sample2, &QPushButton::clicked, this, [this] { choose(Choice::Sample2); });
    connect(open, &QPushButton::clicked, this, [this] { choose(Choice::OpenFiles); });
}

void TFormLoadDemoImages::choose(Choice choice)
{
    m_choice = choice;
    if (choice == Choice::Sample1)
        m_sampleNumber = 1;
    else if (choice == Choice::Sample2)
        m_sampleNumber = 2;
    // For OpenFiles, m_sampleNumber is left as it was, so SampleNumber still names the last sample
    // chosen.
    accept();
}

TFormLoadDemoImages::Choice TFormLoadDemoImages::Choose()
{
    // Cleared first so that a choice from an earlier showing is not returned again.
    m_choice = Choice::None;
    if (exec() != QDialog::Accepted)
        m_choice = Choice::None;
    return m_choice;
}

void TFormLoadDemoImages::fillPictures()
{
    // Thumbnails are decoded once per dialog, however often it is shown.
    if (m_picturesFilled)
        return;
    m_picturesFilled = true;
    for (int i = 0; i < SamplePictureCount; ++i) {
        const SamplePicture& s = SamplePictures()[i];
        QImageReader reader(QString::fromLatin1(s.resource));
        // Each image is decoded straight at thumbnail size. A 4000 x 3000 sample gives 300 x (300
        // * 3000 / 4000) = 300 x 225.
        reader.setScaledSize(QSize(ThumbnailWidth, ThumbnailWidth * s.height / s.width));
        const QImage thumb = reader.read();
        // A resource that cannot be read leaves its label empty.
        if (!thumb.isNull())
            m_picture[i]->setPixmap(QPixmap::fromImage(thumb));
    }
}

void TFormLoadDemoImages::showEvent(QShowEvent* event)
{
    fillPictures();
    if (!m_statusBar) {
        // Created on the first show and appended to the dialog's outer layout, under the grid
        // panel.
        m_statusBar = new TStatusBarPro({240, 180, 180, 200}, this);
        m_statusBar->setObjectName(QStringLiteral("StatusBarPro1"));
        layout()->addWidget(m_statusBar);
    }
    m_statusBar->SetPanelText(0, _("Varnel Demo Images"));
    QDialog::showEvent(event);
}

} // namespace varnel
