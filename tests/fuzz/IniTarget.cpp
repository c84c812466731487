// Fuzz target: the INI reader of the run record, the window-state file and Lang.ini.
#include "FuzzTargets.h"

#include "platform/core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace varnel::fuzz {

namespace {

// One scratch folder per process is created on the first call and kept, and every input overwrites
// the same state.ini inside it.
QString FilePath()
{
    static const auto dir = std::make_unique<QTemporaryDir>(ScratchFolderTemplate());
    return dir->filePath(QStringLiteral("state.ini"));
}

// Only ASCII letters are flipped, so "Sec" becomes "sEC"; the check then does not rest on how case
// works outside ASCII.
QString FlipAsciiCase(QString s)
{
    for (QChar& c : s)
        if (c.unicode() < 128 && c.isLetter())
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return s;
}

} // namespace

int IniReader(const std::uint8_t* data, std::size_t size)
{
    Setup();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniFile parsed;
    // Bytes that are not valid UTF-8 are replaced while the text is decoded, so the parser only
    // ever sees a QString.
    parsed.parse(QString::fromUtf8(bytes));
    const QString text = parsed.toText();

    // The text written back reads as the same document.
    IniFile again;
    again.parse(text);
    // The first text written may differ from the input, but a second round through parse and
    // toText must not change it.
    Check(again.toText() == text, "the written text reads back as the same document");
    Check(again.sections() == parsed.sections(), "sections keep their order");
    for (const QString& section : parsed.sections()) {
        Check(parsed.containsSection(FlipAsciiCase(section)), "section names ignore letter case");
        for (const QString& key : parsed.keys(section))
            Check(parsed.contains(section, key) && again.value(section, key) == parsed.value(section, key),
                  "every key is found with its value");
    }

    // The same bytes read from a file give the same document.
    QFile file(FilePath());
    // The file check runs only when all the bytes were written and flushed, so a short write
    // cannot count against the reader.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        IniFile loaded;
        FileReadStatus status = FileReadStatus::Unreadable;
        const bool ok = loaded.load(FilePath(), &status);
        // The file holds exactly the input bytes, so loading must succeed exactly when their size
        // is within MaximumFileSize, and must then give the same text as parsing them directly.
        Check(ok == (bytes.size() <= IniFile::MaximumFileSize), "a file is read exactly when it is within the limit");
        if (ok)
            Check(loaded.toText() == text, "reading a file is reading its text");
    }

    // A value with line breaks stays one value; removing a key leaves the others in order.
    IniFile edited = parsed;
    // Up to 64 input bytes, line breaks included, become one value under section "Fuzz".
    edited.setValue(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString::fromUtf8(bytes.left(64)));
    IniFile reread;
    reread.parse(edited.toText());
    // The lookup spells the section "fuzz", so it also checks that section names ignore case.
    Check(reread.keys(QStringLiteral("fuzz")).contains(QStringLiteral("Key")), "a written key reads back");
    if (!parsed.sections().isEmpty()) {
        const QString section = parsed.sections().front();
        QStringList keys = parsed.keys(section);
        if (!keys.isEmpty()) {
            IniFile removed = parsed;
            // Taking out the first key must leave the rest in their order and with their values.
            removed.removeKey(section, keys.front());
            keys.removeFirst();
            Check(removed.keys(section) == keys, "removing a key keeps the others in order");
            for (const QString& key : keys)
                Check(removed.value(section, key) == parsed.value(section, key), "the other keys keep their values");
        }
    }
    return 0;
}

} // namespace varnel::fuzz
