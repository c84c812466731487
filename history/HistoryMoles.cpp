/*
 * Prepares a comparison's moles for the history: it reads each accepted mole from the results
 * JSON, maps its centre to the photograph and cuts a thumbnail of it from its crop.
 */
#include "history/HistoryMoles.h"

#include <QImageIOHandler>
#include <QImageReader>
#include <QJsonArray>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace varnel {

QSize DecodedPhotographSize(const QString& file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // Only the header is read. When the orientation includes a 90° turn, width and height are
    // swapped, so a 4000×3000 image stored turned is reported as 3000×4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

QImage MoleThumbnail(const QImage& crop, QPointF centre, double diameterPx)
{
    // The square is three times the mole's diameter, at least 24 px. For example, a diameter of
    // 10.2 px gives ceil(30.6) = 31.
    const int side = std::max(24, int(std::ceil(3 * diameterPx)));
    QImage square(side, side, QImage::Format_RGB888);
    square.fill(QColor(128, 128, 128));
    {
        // A mole near the crop's edge (often a new one) is shown off centre rather than beside
        // a grey bar: the square moves inside the crop wherever the crop is large enough.
        auto inside = [side](double corner, int extent) {
            // When the crop is smaller than the square on an axis, the corner is left unclamped
            // and the grey fill shows beyond the crop.
            return extent >= side ? std::clamp(corner, 0.0, double(extent - side)) : corner;
        };
        const double left = inside(centre.x() + 0.5 - side / 2.0, crop.width());
        const double top = inside(centre.y() + 0.5 - side / 2.0, crop.height());
        QPainter p(&square);
        p.drawImage(QPointF(-left, -top), crop);
    }
    return square.scaled(ThumbnailSide, ThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool AddMolesFromResults(HistoryComparisonInput& out, const CropFrame& frame, const QImage crops[2])
{
    for (const QJsonValue& v : out.results.value(QStringLiteral("naevi")).toArray()) {
        const QJsonObject n = v.toObject();
        // A naevus without "accepted" counts as accepted.
        if (!n.value(QStringLiteral("accepted")).toBool(true))
            continue;
        HistoryMoleInput m;
        m.followup = n.value(QStringLiteral("image")).toString() == QLatin1String("followup");
        m.id = n.value(QStringLiteral("id")).toInt();
        if (n.value(QStringLiteral("partner")).isDouble())
            m.partner = n.value(QStringLiteral("partner")).toInt();
        m.cropCentre = QPointF(n.value(QStringLiteral("x")).toDouble(), n.value(QStringLiteral("y")).toDouble());
        const std::optional<QPointF> photo = CropToPhotograph(frame, m.followup, m.cropCentre);
        // Returns false on the first centre that cannot be mapped, leaving the moles already added
        // in `out`.
        if (!photo)
            return false;
        m.photoCentre = *photo;
        m.areaMm2 = n.value(QStringLiteral("area_mm2")).toDouble();
        // The diameter of a circle with the given area: 3.14 mm² gives about 2 mm. A negative area
        // is treated as 0.
        m.diameterMm = 2 * std::sqrt(std::max(0.0, m.areaMm2) / M_PI);
        // Positive when the mole is darker than the skin around it.
        m.contrast =
            n.value(QStringLiteral("brightness_skin")).toDouble() - n.value(QStringLiteral("brightness")).toDouble();
        m.state = MoleStateFromNumber(n.value(QStringLiteral("state")).toInt());
        if (n.value(QStringLiteral("score_suspicious")).isDouble())
            m.scoreSuspicious = n.value(QStringLiteral("score_suspicious")).toDouble();
        m.thumbnail = MoleThumbnail(crops[m.followup ? 1 : 0], m.cropCentre, m.diameterMm * out.pixelsPerMm);
        out.moles.push_back(std::move(m));
    }
    return true;
}

} // namespace varnel
