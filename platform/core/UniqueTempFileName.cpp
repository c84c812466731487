/*
 * Creates a new empty file in the program's temporary folder and returns its path. If a name is
 * taken it tries the next counter value, and any other refusal ends the search with an empty
 * string.
 */
#include "platform/core/UniqueTempFileName.h"

#include "platform/core/AppPaths.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace varnel {

namespace {
std::atomic<long long> g_counter{0};
// Gives up after this many names in a row that exist already; a folder that full is broken.
constexpr int MaxAttempts = 100000;
}

QString UniqueTempFileName(const QString& name, const QString& extension)
{
    const QString dir = AppPaths::tempDir();
    if (dir.isEmpty())
        return QString();
    QString ext = extension.trimmed();
    if (!ext.isEmpty() && !ext.startsWith(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    const QString pid = QString::number(static_cast<long long>(getpid()));

    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        // The counter is atomic, so threads calling at once never build the same tail.
        const QString tail = QStringLiteral("_P") + pid + QLatin1Char('_') + QString::number(++g_counter) + ext;
        QString stem = name;
        // With a 60-character folder, a 150-character name and the tail "_P1234_7.bmp" (12
        // characters), the total is 60 + 1 + 150 + 12 = 223, so excess is 3 and the stem keeps 147
        // characters. The stem is never cut below empty.
        const qsizetype excess = dir.size() + 1 + stem.size() + tail.size() - UniqueTempPathLimit;
        if (excess > 0)
            stem.chop(std::min(excess, stem.size()));
        const QString path = dir + QLatin1Char('/') + stem + tail;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Any error other than an existing name ends the search, because another counter value
        // would meet the same refusal.
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

} // namespace varnel
