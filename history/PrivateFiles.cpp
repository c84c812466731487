#include "history/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(std::min<qint64>(size, 1 << 24)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Opens an exclusive temporary file beside `path`; -1 on failure.
int OpenTemporary(const QString& path, QByteArray& name)
{
    const QFileInfo info(path);
    name = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    return mkstemp(name.data()); // O_EXCL, mode 0600
}

bool Finish(int fd, const QByteArray& temporary, const QString& path, bool good)
{
    good = good && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        good = false;
    if (good)
        good = ::rename(temporary.constData(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData()) == 0;
    if (!good)
        ::unlink(temporary.constData());
    return good;
}

} // namespace

bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return false;
        return (st.st_mode & 0777) == 0700 || ::chmod(native.constData(), 0700) == 0;
    }
    const QString parent = QFileInfo(QString::fromLocal8Bit(native)).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    return ::mkdir(native.constData(), 0700) == 0 || (errno == EEXIST && MakePrivateFolder(path));
}

bool WritePrivateFile(const QString& path, const QByteArray& data)
{
    QByteArray temporary;
    const int fd = OpenTemporary(path, temporary);
    if (fd < 0)
        return false;
    return Finish(fd, temporary, path, WriteAll(fd, data.constData(), data.size()));
}

bool CopyPrivateFile(const QString& source, const QString& path)
{
    if (source.startsWith(QLatin1Char(':'))) { // a picture compiled into the program
        QFile resource(source);
        return resource.open(QIODevice::ReadOnly) && WritePrivateFile(path, resource.readAll());
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    QByteArray temporary;
    const int fd = OpenTemporary(path, temporary);
    if (fd < 0) {
        ::close(in);
        return false;
    }
    bool good = true;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        if (!WriteAll(fd, buffer.data(), n)) {
            good = false;
            break;
        }
    }
    ::close(in);
    return Finish(fd, temporary, path, good);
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
    if (info.isSymLink() || !info.isDir())
        return !info.exists() && !info.isSymLink() ? true : QFile::remove(path);
    // QDir::removeRecursively does not follow links to folders; it removes the links.
    return QDir(path).removeRecursively();
}

} // namespace varnel
