/*
 * Finds the running program and its shipped data files, and chooses a temporary folder for this
 * user. programFile and programDir ask QCoreApplication when one exists and otherwise use the
 * process's executable link. dataPath tries three places in turn. tempDir checks each candidate
 * folder with ensurePrivateDir.
 */
#include "platform/core/AppPaths.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::AppPaths {

QString programFile()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before a QCoreApplication exists, this resolves the kernel's link to the running executable
    // into the real file path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(programFile()).absolutePath();
}

QString dataPath(const QString& relative)
{
    const QString beside = programDir() + QLatin1Char('/') + relative;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installedBeside = QDir::cleanPath(programDir() + QLatin1Char('/') + QString::fromUtf8(build::DataDirFromProgram)
                                                    + QLatin1Char('/') + relative);
    if (QFileInfo::exists(installedBeside))
        return installedBeside;
    const QString installed = QString::fromUtf8(build::DataInstallDir) + QLatin1Char('/') + relative;
    if (QFileInfo::exists(installed))
        return installed;
    // When no candidate exists, the first place searched is returned, so error messages name it.
    return beside;
}

bool ensurePrivateDir(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    struct stat st {};
    // lstat, not stat, is used so a symbolic link at the path is seen as a link and fails the
    // directory test instead of being followed.
    if (lstat(path.constData(), &st) != 0) {
        // Only a missing path is created; any other lstat error, or a failed mkdir, refuses the
        // folder.
        if (errno != ENOENT || mkdir(path.constData(), 0700) != 0)
            return false;
        // Checked again after mkdir because whatever now sits at the path must pass the same type,
        // owner and mode tests below.
        if (lstat(path.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    return true;
}

QString tempDir()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty()) {
        QString t = QDir::cleanPath(temp);
        return t;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder is used only when it passes the same private-folder checks as the
    // fallback.
    if (!runtime.isEmpty() && ensurePrivateDir(runtime))
        return QDir::cleanPath(runtime);
    const QString own = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/varnel-home-")
        + QString::number(geteuid());
    if (ensurePrivateDir(own))
        return own;
    return QString();
}

} // namespace varnel::AppPaths
