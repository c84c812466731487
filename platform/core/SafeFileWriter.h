#pragma once
// Writing a file whole, so that a reader (or a program started after a crash or a full disk)
// finds the old file or the new one, never a part: the bytes go into an exclusive temporary
// file beside the target (".<name>.XXXXXX", created 0600), which on commit() gets its mode, is
// flushed to the disk when asked, closed and renamed over the target. A writer destroyed
// before commit(), or a commit() that fails, removes its temporary file and leaves the target
// as it was. A link at the target's name is replaced by the file, never followed.
#include <QByteArray>
#include <QString>

namespace varnel {

class SafeFileWriter {
public:
    enum class Mode {
        Private, // 0600: the person's health data (the history)
        Ordinary, // 0666 less the umask: what any file of the person gets
    };
    enum class Sync {
        No, // the rename alone: whole or old after a crash of the program
        Yes, // fsync before the rename: whole or old also after a crash of the machine
    };

    SafeFileWriter(const QString& path, Mode mode, Sync sync);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the temporary file; false when the folder does not take it.
    bool open();
    // Appends `size` bytes; false on a write error (a full disk).
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Gives the file its mode and its name; false (target unchanged) when that failed or a
    // write before it did.
    bool commit();

    // open(), write(data) and commit() in one.
    static bool WriteWhole(const QString& path, const QByteArray& data, Mode mode, Sync sync);

private:
    void discard();

    QString m_path;
    Mode m_mode;
    Sync m_sync;
    QByteArray m_temporary;
    int m_fd = -1;
    bool m_good = true;
};

} // namespace varnel
