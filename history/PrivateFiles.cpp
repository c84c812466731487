/*
 * Creates, writes and removes the history's private folders and files. Each file is written whole
 * through SafeFileWriter in private mode with sync, whether the bytes come from memory, a
 * compiled-in resource or a regular file on disk.
 */
#include "history/PrivateFiles.h"

#include "platform/core/SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat st {};
    // lstat inspects a link itself rather than its target, so a link to a folder fails S_ISDIR and
    // is refused.
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return false;
        // An existing folder is only chmodded when its permission bits are not already 0700.
        return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
    }
    const QString parent = QFileInfo(QString::fromLocal8Bit(native)).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    // EEXIST means something appeared between lstat and mkdir; the recursive call checks it again
    // with lstat, so a link or file appearing there is still refused.
    return ::mkdir(native.constData(), 0700) == 0 || (errno == EEXIST && MakePrivateFolder(path));
}

bool WritePrivateFile(const QString& path, const QByteArray& data)
{
    return SafeFileWriter::WriteWhole(path, data, SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes);
}

bool CopyPrivateFile(const QString& source, const QString& path)
{
    if (source.startsWith(QLatin1Char(':'))) { // a picture compiled into the program
        QFile resource(source);
        return resource.open(QIODevice::ReadOnly) && WritePrivateFile(path, resource.readAll());
    }
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer; the fstat check then rejects
    // anything not a regular file.
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    SafeFileWriter writer(path, SafeFileWriter::Mode::Private, SafeFileWriter::Sync::Yes);
    if (!writer.open()) {
        ::close(in);
        return false;
    }
    bool good = true;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file and counts as success; a negative result other than EINTR ends the
        // copy as failed.
        if (n <= 0) {
            good = n == 0;
            break;
        }
        if (!writer.write(buffer.data(), n)) {
            good = false;
            break;
        }
    }
    ::close(in);
    return good && writer.commit();
}

void SyncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool RemoveTree(const QString& path)
{
    const QFileInfo info(path);
    // A dangling link does not exist but is a link, so it is removed; a path with nothing there
    // counts as removed.
    if (info.isSymLink() || !info.isDir())
        return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
    // QDir::removeRecursively does not follow links to folders; it removes the links.
    return QDir(path).removeRecursively();
}

} // namespace varnel
