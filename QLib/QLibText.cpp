/*
 * Builds C-locale, tab-separated text lines and writes them to disk in one replace.
 */
#include "QLib/QLibText.h"

#include <QSaveFile>
#include <charconv>

QByteArray QLibTextLine(std::initializer_list<long long> values)
{
    QByteArray line;
    bool first = true;
    for (long long v : values) {
        if (!first)
            line += '\t';
        line += QByteArray::number(v);
        first = false;
    }
    line += '\n';
    return line;
}

QByteArray QLibFixed6(double v)
{
    char buf[400];
    // to_chars ignores the locale; 400 bytes fit any double's fixed form with six decimals.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return QByteArray(buf, static_cast<int>(r.ptr - buf));
}

bool QLibWriteTextFile(const QString& fileName, const QByteArray& data)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(data);
    // commit replaces the target only when all writes succeeded.
    return f.commit();
}
