#pragma once
// Files of the mole history: health data, so private to the person (folders 0700, files 0600),
// and always whole. A file is written under an exclusive temporary name in its own folder,
// flushed to the disk and then renamed over its name, so a reader (or a program started after a
// crash) sees the old file or the new one, never a part. Links are never followed.
#include <QByteArray>
#include <QString>

namespace varnel {

// Creates `path` (and missing parents below an existing folder) with mode 0700, or tightens an
// existing folder to 0700. False when it cannot be made or is no folder (a link is refused).
bool MakePrivateFolder(const QString& path);

// Writes `data` as `path`, mode 0600, whole (temporary name, fsync, rename).
bool WritePrivateFile(const QString& path, const QByteArray& data);

// Copies the regular file `source` to `path` the same way, hashing nothing.
bool CopyPrivateFile(const QString& source, const QString& path);

// Flushes a folder's entries (renames inside it) to the disk.
void SyncFolder(const QString& path);

// Removes a folder and everything in it without following links. False when something stayed.
bool RemoveTree(const QString& path);

} // namespace varnel
