/*
 * Implements the write-then-rename sequence. open() makes the temporary with mkstemp, and write()
 * appends while m_good keeps the first failure. commit() sets the mode, optionally syncs, closes
 * and renames. discard() is the one cleanup path, used by open(), commit() and the destructor.
 */
#include "platform/core/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

SafeFileWriter::SafeFileWriter(const QString& path, Mode mode, Sync sync) : m_path(path), m_mode(mode), m_sync(sync)
{
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

void SafeFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

bool SafeFileWriter::open()
{
    // Closes and unlinks any temporary left by an earlier open() on the same writer, and resets
    // the failure flag for the new attempt.
    discard();
    m_good = true;
    const QFileInfo info(m_path);
    m_temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // mkstemp replaces the trailing XXXXXX in place, so m_temporary must be a writable buffer and
    // afterwards holds the real name that commit() renames and discard() unlinks.
    m_fd = ::mkstemp(m_temporary.data()); // O_EXCL, mode 0600
    if (m_fd < 0) {
        m_temporary.clear();
        return false;
    }
    return true;
}

bool SafeFileWriter::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        m_good = false;
    // m_good is sticky: after one failed write every later write() does nothing, and commit()
    // refuses to rename.
    while (m_good && size > 0) {
        // At most 1 << 24 = 16777216 bytes per call, so 40 MB goes out in at least three calls;
        // partial writes advance data and shrink size.
        const ssize_t n = ::write(m_fd, data, std::size_t(std::min<qint64>(size, 1 << 24)));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 counts as failure, so the loop cannot spin forever.
        if (n <= 0) {
            m_good = false;
            break;
        }
        data += n;
        size -= n;
    }
    return m_good;
}

bool SafeFileWriter::commit()
{
    if (m_fd < 0)
        return false;
    bool good = m_good;
    if (good && m_mode == Mode::Ordinary) {
        // The permissions an ordinary file of the person would get (the umask applies).
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The umask can only be read by setting it, so it is set to 0 and put back at once; with
        // umask 022 the file gets 0666 & ~022 = 0644.
        good = ::fchmod(m_fd, 0666 & ~mask) == 0;
    }
    if (good && m_sync == Sync::Yes)
        good = ::fsync(m_fd) == 0;
    if (::close(m_fd) != 0)
        good = false;
    // Reset before the rename, so discard() does not close the descriptor a second time.
    m_fd = -1;
    if (good)
        good =
            ::rename(m_temporary.constData(), QFile::encodeName(QFileInfo(m_path).absoluteFilePath()).constData()) == 0;
    // Forgetting the name after a successful rename keeps discard() from unlinking the new target;
    // after a failure discard() removes the temporary.
    if (good)
        m_temporary.clear();
    discard();
    return good;
}

bool SafeFileWriter::WriteWhole(const QString& path, const QByteArray& data, Mode mode, Sync sync)
{
    SafeFileWriter writer(path, mode, sync);
    return writer.open() && writer.write(data) && writer.commit();
}

} // namespace varnel
