/*
 * Takes and gives up an exclusive, non-waiting flock on the lock file. A non-empty file while the
 * lock is held marks a holder that has not released it, which is how a later acquire detects an
 * unclean end.
 */
#include "history/HistoryLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

HistoryLock::~HistoryLock()
{
    release();
}

HistoryLock::State HistoryLock::acquire(const QString& path)
{
    release();
    m_reason.clear();
    m_uncleanEnd = false;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at the path fail to open instead of locking its target.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_reason = QString::fromLocal8Bit(std::strerror(errno));
        return State::Unusable;
    }
    struct stat st {};
    // A path that is not a regular file, such as a directory, is reported with EISDIR's text.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        m_reason = QString::fromLocal8Bit(std::strerror(EISDIR));
        return State::Unusable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::Taken;
        m_reason = QString::fromLocal8Bit(std::strerror(error));
        return State::Unusable;
    }
    ::fchmod(fd, 0600);
    // release() empties the file before unlocking, so content found here was left by a holder that
    // never released.
    m_uncleanEnd = ::lseek(fd, 0, SEEK_END) > 0;
    static const char mark[] = "held\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, mark, sizeof mark - 1, 0);
    m_fd = fd;
    return State::Held;
}

void HistoryLock::release()
{
    // The file is truncated before it is unlocked so the next holder finds it empty and does not
    // report an unclean end.
    if (m_fd >= 0) {
        (void)!::ftruncate(m_fd, 0);
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace varnel
