#pragma once
// The files of one run written as a unit: a reader of the folder finds either the complete set
// of one run or, where a run failed, the set that was there before.
//
//   OutputSet set(folder, owned, marker);
//   if (!set.begin()) ...                   // the folder (created when missing), a private folder in it
//   set.write(name, bytes), or any writer into set.stagingPath()   // plain names, no sub-folders
//   if (!set.commit()) ...
//   // leaving the scope without commit() removes the private folder and everything in it
//
// The private folder is "<folder>/.varnel-replay-<pid>-XXXXXX" (mode 0700, created exclusively),
// on the same file system as the outputs, so moving a file into place is a rename. commit():
//  1. refuses (touching nothing) when an output name is taken by a folder;
//  2. writes the list of the set's names into the private folder (".names") and renames the
//     folder to "<folder>/.varnel-replay-ready": from here on the set is complete and will be
//     placed, by this run or by the next one, even when some of its files were moved already;
//  3. removes the marker file (see below), then every file of an owned name that the new set
//     lacks (a link is removed, never followed), moves every new file into place (replacing a
//     link at its name, never writing through it) and the marker file last;
//  4. removes the list and the empty ready folder.
// The marker file (results.json for the replay) is written last and removed first: whenever it
// is present, the owned files beside it are one complete set.
//
// Leftovers of a run that was killed are dealt with by the next begin(), and by Recover() alone:
// a ready folder is placed as in step 3 (its set is complete), private folders of processes that
// no longer run are removed, and so are hidden temporary files ".<owned name>.XXXXXX" of a
// file that was being replaced. Nothing else in the folder is touched.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace varnel {

class OutputSet {
public:
    // `owned`: the names a run of this kind may write (the whole name must match). `marker`:
    // the name that is removed first and placed last.
    OutputSet(QString folder, QRegularExpression owned, QString marker);
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    bool begin();
    QString stagingPath() const { return m_staging; }
    // A new file of the set, created exclusively in the private folder; false when it could not
    // be written completely (a full disk, a size limit).
    bool write(const QString& name, const QByteArray& bytes) const;
    bool commit();

    // Finishes or removes what a killed run left in `folder`; false when a ready set could not
    // be placed. A missing folder has nothing to recover.
    static bool Recover(const QString& folder, const QRegularExpression& owned, const QString& marker);

private:
    QString m_folder;
    QRegularExpression m_owned;
    QString m_marker;
    QString m_staging;
};

} // namespace varnel
