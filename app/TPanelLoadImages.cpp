#include "app/TPanelLoadImages.h"

#include "app/TFormMain.h"
#include "app/TSettings.h"
#include "platform/TFatScrollBar.h"
#include "platform/core/Translate.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace varnel {

TPanelLoadImages::TPanelLoadImages(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelLoadImages"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("GridPanelImages"));
    grid->setContentsMargins(8, 8, 8, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    const QString suffix[2] = {QStringLiteral("L"), QStringLiteral("R")};
    for (int i = 0; i < 2; ++i) {
        m_scroll[i] = new QScrollArea(this);
        m_scroll[i]->setObjectName(QStringLiteral("ScrollBoxImage") + suffix[i]);
        m_scroll[i]->setFrameShape(QFrame::NoFrame);
        m_scroll[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_scroll[i]->setStyleSheet(QStringLiteral("QScrollArea { background: #F4F4F4; }"));
        m_image[i] = new QLabel;
        m_image[i]->setObjectName(QStringLiteral("Image") + suffix[i]);
        m_scroll[i]->setWidget(m_image[i]);
        grid->addWidget(m_scroll[i], 0, i);

        auto* panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("PanelScrollBar") + suffix[i]);
        panel->setFixedHeight(36);
        m_zoomBar[i] = new TFatScrollBar(panel);
        m_zoomBar[i]->setObjectName(QStringLiteral("ZoomBar") + suffix[i]);
        m_zoomBar[i]->setGeometry(8, 6, 240, 24);
        m_zoomBar[i]->SetParams(100, 0, 800);
        StyleZoomBar(m_zoomBar[i]);
        connect(m_zoomBar[i], &TFatScrollBar::PositionChanged, this, [this, i] { showZoomed(i); });
        grid->addWidget(panel, 1, i);
    }
    grid->setRowStretch(0, 1);
    m_shown[0] = m_shown[1] = placeholderPicture();
    showZoomed(0);
    showZoomed(1);
}

QImage TPanelLoadImages::placeholderPicture()
{
    QImage img(400, 300, QImage::Format_RGB32);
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

void TPanelLoadImages::showZoomed(int side)
{
    const QImage& src = m_side[side].picture.isNull() ? m_shown[side] : m_side[side].picture;
    if (src.isNull())
        return;
    const double z = BarPositionToZoom(m_zoomBar[side]->Position());
    const QSize size(std::max(1, int(src.width() * z)), std::max(1, int(src.height() * z)));
    m_image[side]->setPixmap(QPixmap::fromImage(src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_image[side]->resize(size);
}

void TPanelLoadImages::SetPicture(bool followup, const Side& side)
{
    m_side[followup ? 1 : 0] = side;
    RecomputeZoomLimits();
    emit LoadedChanged();
}

bool TPanelLoadImages::BothLoaded() const
{
    return !m_side[0].picture.isNull() && !m_side[1].picture.isNull();
}

bool TPanelLoadImages::DatesReversed() const
{
    return m_side[0].date > m_side[1].date;
}

bool TPanelLoadImages::SwapImages()
{
    std::swap(m_side[0], m_side[1]);
    RecomputeZoomLimits();
    emit LoadedChanged();
    return true;
}

void TPanelLoadImages::WriteSettings()
{
    const QString section = QStringLiteral("FormMain");
    const char* keys[2][3] = {{"EditImageL", "EditImageDataL", "AngleL"}, {"EditImageR", "EditImageDataR", "AngleR"}};
    for (int i = 0; i < 2; ++i) {
        const Side& s = m_side[i];
        WriteSetting(section, QLatin1String(keys[i][0]), s.sourceName);
        WriteSetting(section, QLatin1String(keys[i][1]),
                     QStringLiteral("%1 x %2 %3").arg(s.picture.width()).arg(s.picture.height())
                         .arg(QLocale::system().toString(s.date, QLocale::ShortFormat)));
        WriteSetting(section, QLatin1String(keys[i][2]), QString::number(s.angle));
    }
}

void TPanelLoadImages::RecomputeZoomLimits()
{
    for (int i = 0; i < 2; ++i) {
        const QImage& src = m_side[i].picture.isNull() ? m_shown[i] : m_side[i].picture;
        SetZoomBarLimits(m_zoomBar[i], src.size(), m_scroll[i]->viewport()->size());
        showZoomed(i);
    }
    if (TFormMain* form = TFormMain::Instance()) {
        form->SetStatusText(1, QFileInfo(m_side[0].sourceName).fileName());
        form->SetStatusText(2, QFileInfo(m_side[1].sourceName).fileName());
    }
}

void TPanelLoadImages::PrepareFirstShow()
{
    for (int i = 0; i < 2; ++i) {
        m_scroll[i]->horizontalScrollBar()->setValue(0);
        m_scroll[i]->verticalScrollBar()->setValue(0);
    }
}

} // namespace varnel
