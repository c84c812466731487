#pragma once
// Where the program finds its own files and keeps the user's.
#include <QString>

namespace varnel::AppPaths {

// Folder of the running program file, without a trailing slash.
QString programDir();
// Full path of the running program file.
QString programFile();

// A data file or folder that ships with the program (help/, Lang.ini, the manual): looked up
// beside the program first (the build tree), then in the data folder of an installation (found
// relative to the program, so a package installed under any prefix works, then at the
// configured prefix). Returns the path beside the
// program when neither exists, so messages name the place the program looked first.
QString dataPath(const QString& relative);

// The temporary folder: $TEMP when set; otherwise a private folder of this user
// ($XDG_RUNTIME_DIR when it is ours, else <system temp>/varnel-home-<uid>, created with mode
// 0700 and refused when it is a link or belongs to someone else). No trailing slash.
// Empty when no safe folder can be had.
QString tempDir();

// Checks that `dir` is a real directory (not a link) owned by this user and not writable by
// others; creates it with mode 0700 when missing. False when it cannot be used safely.
bool ensurePrivateDir(const QString& dir);

} // namespace varnel::AppPaths
