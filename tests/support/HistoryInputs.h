#pragma once
// Small comparisons for the mole history tests: photograph files of a few distinct bytes and
// moles placed where a test wants them, in photograph pixels and (the same) crop pixels.
#include "history/HistoryTypes.h"

#include <QFile>
#include <QTimeZone>
#include <QJsonArray>
#include <QString>
#include <vector>

namespace historytest {

// A stand-in photograph: the history stores photographs by content and never decodes them.
inline QString WritePhotograph(const QString& path, int content, int bytes = 4096)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    QByteArray data(bytes, char(content));
    data.prepend(QByteArray::number(content));
    f.write(data);
    return path;
}

struct MoleSpec {
    bool followup;
    int id;
    double x, y;       // photograph pixels (equal to crop pixels here)
    double diameterMm;
    int partner = -1;  // id of the partner, -1 none
};

// A comparison at 10 pixels per millimetre, identity geometry.
inline varnel::HistoryComparisonInput MakeInput(const QString& region, const QString& baseline, const QString& followup,
                                                const QDateTime& baselineDate, const QDateTime& followupDate,
                                                const std::vector<MoleSpec>& moles, QSize crop = QSize(200, 150))
{
    varnel::HistoryComparisonInput in;
    in.region = region;
    in.baseline.file = baseline;
    in.baseline.captured = baselineDate;
    in.followup.file = followup;
    in.followup.captured = followupDate;
    in.pixelsPerMm = 10;
    in.crops = QJsonObject{{"pixels_per_mm", 10.0},
                           {"trafo", QJsonObject{{"a11", 1.0}, {"a12", 0.0}, {"a21", 0.0}, {"a22", 1.0}, {"tx", 0.0}, {"ty", 0.0}}}};
    QJsonArray naevi, pairs;
    in.cropBaseline = QImage(crop, QImage::Format_RGB888);
    in.cropBaseline.fill(QColor(200, 160, 140));
    in.cropFollowup = in.cropBaseline;
    for (const MoleSpec& s : moles) {
        varnel::HistoryMoleInput m;
        m.followup = s.followup;
        m.id = s.id;
        if (s.partner >= 0)
            m.partner = s.partner;
        m.cropCentre = m.photoCentre = QPointF(s.x, s.y);
        m.diameterMm = s.diameterMm;
        m.areaMm2 = 3.14159265358979 * s.diameterMm * s.diameterMm / 4;
        m.contrast = 40;
        m.state = s.partner >= 0 ? varnel::MoleState::Paired : varnel::MoleState::Unpaired;
        m.thumbnail = QImage(16, 16, QImage::Format_RGB888);
        m.thumbnail.fill(QColor(90, 60, 50));
        in.moles.push_back(m);
        naevi.append(QJsonObject{{"image", s.followup ? "followup" : "baseline"}, {"id", s.id}, {"x", s.x}, {"y", s.y}});
        if (s.followup && s.partner >= 0)
            pairs.append(QJsonObject{{"baseline", s.partner}, {"followup", s.id}, {"conspicuous", false}});
    }
    in.results = QJsonObject{{"pixels_per_mm", 10.0}, {"naevi", naevi}, {"pairs", pairs}};
    in.record = "[FormMain]\nEditImageL=a.jpg\n";
    return in;
}

} // namespace historytest
