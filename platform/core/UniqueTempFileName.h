#pragma once
// Unique names for temporary files of the program (the printed report's pages and pictures).
//
// UniqueTempFileName(name, extension) gives
//
//   <temporary folder>/<name>_P<process id>_<n><extension>
//
// where the temporary folder is AppPaths::tempDir(), n is a counter shared by the whole process
// that goes up by one on every attempt (the first attempt of a run uses 1), and the extension
// is trimmed and gets a leading "." when it has none ("bmp" and ".bmp" both give ".bmp").
// When the path would be longer than 220 characters, the name is cut short by the excess.
//
// The file is created, empty, with mode 0600 and O_EXCL, before the path is returned: a name
// that exists already (a file, a link, anything) makes the next counter value be tried, so two
// programs, or two threads, never get the same file and a planted link is never followed.
// The caller owns the file and deletes it. An empty string means no file could be created
// (no safe temporary folder, or the folder refuses new files).
#include <QString>

namespace varnel {

QString UniqueTempFileName(const QString& name, const QString& extension);

// The longest path UniqueTempFileName returns.
inline constexpr int UniqueTempPathLimit = 220;

} // namespace varnel
