#pragma once
// Text output of the library's debug dumps: tab-separated, "\n" line ends, numbers in the C
// locale whatever the user's locale ("%d", and "%f" = fixed with six decimals).
#include <QByteArray>
#include <QString>
#include <initializer_list>

// "a\tb\t...\n" of integers.
QByteArray QLibTextLine(std::initializer_list<long long> values);
// A double as "%f" in the C locale.
QByteArray QLibFixed6(double v);
// Replaces the file with data; false when it cannot be written.
bool QLibWriteTextFile(const QString& fileName, const QByteArray& data);
