#pragma once
// The lock a program holds while it has the mole history open for writing: an advisory lock
// (flock) on "history.lock" in the history folder. The operating system drops it when the
// holder ends however it ends, so a lock whose program is gone (killed, power cut, an empty
// file left half-made) never stands in the way; the file itself is never removed, so two
// programs can never lock two different files of the same name.
#include <QString>

namespace varnel {

class HistoryLock {
public:
    enum class State {
        Held,      // this program holds it
        Taken,     // another program holds it
        Unusable,  // the lock file cannot be opened or made (see reason())
    };

    HistoryLock() = default;
    ~HistoryLock();
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;

    // Tries once, without waiting.
    State acquire(const QString& path);
    void release();
    bool held() const { return m_fd >= 0; }
    // The program that held the lock before ended without releasing it (killed, crashed, the
    // power went): the holder marks the file while it holds it.
    bool uncleanEnd() const { return m_uncleanEnd; }
    // Why the lock file cannot be used (the system's words), when acquire() said Unusable.
    QString reason() const { return m_reason; }

private:
    int m_fd = -1;
    bool m_uncleanEnd = false;
    QString m_reason;
};

} // namespace varnel
