#pragma once
// The process's peak resident memory so far (VmHWM of /proc/self/status), in kB; 0 when unknown.
#include <QByteArray>
#include <QFile>
#include <QString>

inline long PeakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}
