/*
 * Point lists keep one colour shared by their points and read and write tab-separated point files;
 * Assign extends the generic list copy with that colour.
 */
#include "QLib/QListTemplate.h"

#include "QLib/QLibText.h"

#include <QFile>

void TQListPoint::SetColor(std::uint32_t c)
{
    Color = c;
    // Every existing point takes the colour, not only points added later.
    for (auto& p : FList)
        p->Color = c;
}

TQPoint* TQListPoint::AddPoint(int x, int y, int pX0, int pY0)
{
    auto p = std::make_unique<TQPoint>(x, y, pX0, pY0);
    p->Color = Color;
    return Add(std::move(p));
}

bool TQListPoint::SaveToTextFile(const QString& fileName) const
{
    QByteArray out("i\tx\ty\n");
    for (int i = 0; i < Count(); ++i)
        out += QLibTextLine({i, Get(i)->x, Get(i)->y});
    return QLibWriteTextFile(fileName, out);
}

bool TQListPoint::LoadFromTextFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Starts at 1 to skip the header line; loading appends to the points already present.
    for (qsizetype k = 1; k < lines.size(); ++k) {
        QByteArray line = lines[k];
        // Drops a trailing CR so files with CRLF line ends parse too.
        if (line.endsWith('\r'))
            line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        bool okX = false, okY = false;
        const int x = fields[1].trimmed().toInt(&okX);
        const int y = fields[2].trimmed().toInt(&okY);
        if (okX && okY)
            AddPoint(x, y, 0, 0);
    }
    return true;
}

bool TQListPoint::Assign(const TQDataObject* src)
{
    if (!TQListTemplate<TQPoint>::Assign(src))
        return false;
    // The colour is copied only when the source is itself a point list.
    if (const auto* s = dynamic_cast<const TQListPoint*>(src))
        Color = s->Color;
    return true;
}
