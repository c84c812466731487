#include "workflow/OutputSet.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

const QString StagingPrefix = QStringLiteral(".varnel-replay-");
const QString ReadyName = QStringLiteral(".varnel-replay-ready");

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// What lies at a path, the path itself, never what a link points to.
enum class Entry { None, Directory, Other, Error };
Entry Lstat(const QString& path)
{
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0)
        return errno == ENOENT ? Entry::None : Entry::Error;
    return S_ISDIR(st.st_mode) ? Entry::Directory : Entry::Other;
}

bool RemoveIfPresent(const QString& path)
{
    return ::unlink(Native(path).constData()) == 0 || errno == ENOENT;
}

bool Owned(const QRegularExpression& owned, const QString& name)
{
    return owned.match(name).hasMatch();
}

// Every name in a folder (hidden ones too), without "." and "..".
QStringList Names(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The names of a set, kept in its ready folder: a run killed while placing has moved some of
// them already, and the next run must not take those for files of an earlier set.
const QString ManifestName = QStringLiteral(".names");

// Step 3 and 4 of commit(): the ready set takes the place of the owned files.
bool PlaceReady(const QString& folder, const QString& ready, const QRegularExpression& owned, const QString& marker)
{
    const QDir dir(folder), set(ready);
    QFile manifest(set.filePath(ManifestName));
    // Without its list the set was placed to the end (the list goes last): only the empty
    // folder is left.
    if (!manifest.open(QIODevice::ReadOnly))
        return ::rmdir(Native(ready).constData()) == 0;
    const QStringList names = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    manifest.close();
    if (!RemoveIfPresent(dir.filePath(marker)))
        return false;
    for (const QString& name : Names(folder))
        if (Owned(owned, name) && !names.contains(name) && Lstat(dir.filePath(name)) == Entry::Other)
            if (!RemoveIfPresent(dir.filePath(name)))
                return false;
    auto place = [&](const QString& name) {
        return Lstat(set.filePath(name)) == Entry::None
               || ::rename(Native(set.filePath(name)).constData(), Native(dir.filePath(name)).constData()) == 0;
    };
    for (const QString& name : names)
        if (name != marker && !place(name))
            return false;
    if (names.contains(marker) && !place(marker))
        return false;
    return RemoveIfPresent(set.filePath(ManifestName)) && ::rmdir(Native(ready).constData()) == 0;
}

// The process that made a private folder, or 0 when the name is not one of ours.
pid_t StagingOwner(const QString& name)
{
    if (!name.startsWith(StagingPrefix) || name == ReadyName)
        return 0;
    const QString rest = name.mid(StagingPrefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    bool ok = false;
    const long pid = dash > 0 ? rest.left(dash).toLong(&ok) : 0;
    return ok && pid > 0 ? pid_t(pid) : 0;
}

bool ProcessGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// ".<owned name>.XXXXXX", the temporary file of a file being replaced in place.
bool ReplacementTemporary(const QRegularExpression& owned, const QString& name)
{
    return name.size() > 8 && name.startsWith(QLatin1Char('.')) && name.at(name.size() - 7) == QLatin1Char('.')
           && Owned(owned, name.mid(1, name.size() - 8));
}

} // namespace

OutputSet::OutputSet(QString folder, QRegularExpression owned, QString marker)
    : m_folder(std::move(folder)), m_owned(std::move(owned)), m_marker(std::move(marker))
{
}

OutputSet::~OutputSet()
{
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

bool OutputSet::Recover(const QString& folder, const QRegularExpression& owned, const QString& marker)
{
    if (Lstat(folder) != Entry::Directory)
        return true;
    const QDir dir(folder);
    bool placed = true;
    if (Lstat(dir.filePath(ReadyName)) == Entry::Directory)
        placed = PlaceReady(folder, dir.filePath(ReadyName), owned, marker);
    for (const QString& name : Names(folder)) {
        const pid_t owner = StagingOwner(name);
        if (owner > 0 && owner != ::getpid() && ProcessGone(owner) && Lstat(dir.filePath(name)) == Entry::Directory)
            QDir(dir.filePath(name)).removeRecursively();
        else if (ReplacementTemporary(owned, name) && Lstat(dir.filePath(name)) == Entry::Other)
            RemoveIfPresent(dir.filePath(name));
    }
    return placed;
}

bool OutputSet::begin()
{
    if (!QDir().mkpath(m_folder) || Lstat(m_folder) == Entry::None || !QFileInfo(m_folder).isDir())
        return false;
    if (!Recover(m_folder, m_owned, m_marker))
        return false;
    QByteArray name = Native(QDir(m_folder).filePath(StagingPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(name.data()))
        return false;
    m_staging = QFile::decodeName(name);
    return true;
}

bool OutputSet::write(const QString& name, const QByteArray& bytes) const
{
    if (m_staging.isEmpty())
        return false;
    const int fd = ::open(Native(QDir(m_staging).filePath(name)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool good = true;
    while (good && left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        good = n > 0;
        p += good ? n : 0;
        left -= good ? n : 0;
    }
    return ::close(fd) == 0 && good;
}

bool OutputSet::commit()
{
    if (m_staging.isEmpty())
        return false;
    const QDir dir(m_folder);
    // A folder where a file is to go would stop the placing half-way: refused while nothing
    // has been touched.
    for (const QString& name : Names(m_staging))
        if (Lstat(dir.filePath(name)) == Entry::Directory)
            return false;
    if (Lstat(dir.filePath(m_marker)) == Entry::Directory)
        return false;
    QStringList names = Names(m_staging);
    names.removeAll(ManifestName);
    if (!write(ManifestName, names.join(QLatin1Char('\n')).toUtf8()))
        return false;
    const QString ready = dir.filePath(ReadyName);
    if (::rename(Native(m_staging).constData(), Native(ready).constData()) != 0)
        return false;
    // From here on the set is complete: what this run cannot place, the next one will.
    m_staging.clear();
    return PlaceReady(m_folder, ready, m_owned, m_marker);
}

} // namespace varnel
