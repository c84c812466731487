/*
 * Reads and writes small INI files, together with the raw file helpers they rely on.
 * ReadRegularFile gives load at most MaximumFileSize bytes, parse turns them into sections and
 * entries, and save writes toText through WriteFileReplacing. Sections live in a vector in
 * first-seen order. Two hashes sit beside it: folded section name to section position, and section
 * position plus folded key to entry position. Every insert and removal must keep both hashes
 * pointing at the right vector positions.
 */
#include "platform/core/IniFile.h"

#include "platform/core/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace varnel {

QByteArray ReadRegularFile(const QString& path, qint64 maxBytes, FileReadStatus* status)
{
    // Each failure path closes the descriptor itself, then calls this to set the status and return
    // an empty array.
    auto result = [&](FileReadStatus st) {
        if (status)
            *status = st;
        return QByteArray();
    };
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO planted at the path must not wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return result(FileReadStatus::Unreadable);
    struct stat st {};
    // The checks use the open descriptor, not the path, so the file checked is the very file that
    // gets read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result(FileReadStatus::Unreadable);
    }
    // An oversized file is refused before any byte is read.
    if (st.st_size > maxBytes) {
        ::close(fd);
        return result(FileReadStatus::TooLarge);
    }
    // The descriptor is known to be a regular file, so blocking reads are restored.
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return result(FileReadStatus::Unreadable);
        }
        if (n == 0)
            break;
        // The file may grow while it is read; the limit holds for what is read, too.
        if (data.size() + n > maxBytes) {
            ::close(fd);
            return result(FileReadStatus::TooLarge);
        }
        data.append(buf, static_cast<qsizetype>(n));
    }
    ::close(fd);
    if (status)
        *status = FileReadStatus::Ok;
    return data;
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 would otherwise loop forever, so it counts as a failure just like
        // an error.
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool WriteFileReplacing(const QString& path, const QByteArray& data)
{
    return SafeFileWriter::WriteWhole(path, data, SafeFileWriter::Mode::Ordinary, SafeFileWriter::Sync::No);
}

namespace {

QString Folded(const QString& name)
{
    // Case folding makes "FormMain" and "formmain" the same section or key.
    return name.toCaseFolded();
}

} // namespace

std::size_t IniFile::findSection(const QString& section) const
{
    const auto it = m_sectionIndex.constFind(Folded(section));
    return it == m_sectionIndex.cend() ? npos : *it;
}

std::size_t IniFile::findOrAdd(const QString& section)
{
    const QString folded = Folded(section);
    const auto it = m_sectionIndex.constFind(folded);
    if (it != m_sectionIndex.cend())
        return *it;
    // The new section's position is the vector size before the push. The spelling seen first is
    // the one kept and written back.
    m_sectionIndex.insert(folded, m_sections.size());
    m_sections.push_back({section, {}});
    return m_sections.size() - 1;
}

const IniFile::Entry* IniFile::findEntry(const QString& section, const QString& key) const
{
    const std::size_t s = findSection(section);
    if (s == npos)
        return nullptr;
    const auto it = m_keyIndex.constFind(KeyRef{s, Folded(key)});
    return it == m_keyIndex.cend() ? nullptr : &m_sections[s].entries[*it];
}

void IniFile::set(std::size_t section, const QString& key, const QString& value)
{
    std::vector<Entry>& entries = m_sections[section].entries;
    KeyRef ref{section, Folded(key)};
    const auto it = m_keyIndex.constFind(ref);
    // An existing key keeps its position and first spelling and only its value changes, so a key
    // repeated in a file ends up with its last value.
    if (it != m_keyIndex.cend()) {
        entries[*it].value = value;
        return;
    }
    m_keyIndex.insert(std::move(ref), entries.size());
    entries.push_back({key, value});
}

void IniFile::parse(const QString& text)
{
    // All three containers are cleared, so parsing replaces the document and never merges into it.
    m_sections.clear();
    m_sectionIndex.clear();
    m_keyIndex.clear();
    std::size_t current = npos;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype begin = 0; begin < n;) {
        // One line, ended by "\n", "\r\n" or a lone "\r".
        qsizetype end = begin;
        while (end < n && p[end] != u'\n' && p[end] != u'\r')
            ++end;
        const QString line = text.mid(begin, end - begin);
        // Example: in "a\r\nb" the line "a" ends at the '\r' at index 1. begin becomes 2, and
        // because p[2] is '\n' it moves to 3, so "\r\n" counts as one break.
        begin = end + 1;
        if (end < n && p[end] == u'\r' && begin < n && p[begin] == u'\n')
            ++begin;

        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        // Trimmed, so "[ Main ]" names section "Main". A repeated header rejoins the earlier
        // section of that name.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = findOrAdd(t.mid(1, t.size() - 2).trimmed());
            continue;
        }
        // The '=' is searched for in the untrimmed line, and the value is taken untrimmed: "a = 1"
        // gives key "a" with value " 1".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq is -1 when there is no '=' and 0 when the line starts with one; both are skipped, as
        // are lines before the first header.
        if (eq <= 0 || current == npos)
            continue;
        const QString key = line.left(eq).trimmed();
        if (key.isEmpty())
            continue;
        set(current, key, line.mid(eq + 1));
    }
}

bool IniFile::load(const QString& path, FileReadStatus* status)
{
    FileReadStatus st = FileReadStatus::Unreadable;
    const QByteArray data = ReadRegularFile(path, MaximumFileSize, &st);
    if (status)
        *status = st;
    // A failed read still parses an empty text, leaving an empty document, so a later save writes
    // only what was set after the load.
    parse(st == FileReadStatus::Ok ? QString::fromUtf8(data) : QString());
    return st == FileReadStatus::Ok;
}

QString IniFile::toText() const
{
    QString out;
    for (const auto& s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const auto& e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
        // A blank line ends each section, which parse skips when reading the file back.
        out += QLatin1Char('\n');
    }
    return out;
}

bool IniFile::save(const QString& path) const
{
    return WriteFileReplacing(path, toText().toUtf8());
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const
{
    const Entry* e = findEntry(section, key);
    return e ? e->value : fallback;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return findEntry(section, key) != nullptr;
}

bool IniFile::containsSection(const QString& section) const
{
    return findSection(section) != npos;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would start a new key on reading: keep values on one line.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    set(findOrAdd(section), key, clean);
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    const std::size_t s = findSection(section);
    if (s == npos)
        return;
    const auto it = m_keyIndex.constFind(KeyRef{s, Folded(key)});
    if (it == m_keyIndex.cend())
        return;
    std::vector<Entry>& entries = m_sections[s].entries;
    const std::size_t at = *it;
    // The removed key leaves the hash before the vector shifts. The loop below then gives each
    // later entry its new position: removing position 1 of 4 moves entries 2 and 3 to 1 and 2.
    m_keyIndex.erase(it);
    entries.erase(entries.begin() + std::ptrdiff_t(at));
    // Rare: the entries after the removed one move up by one.
    for (std::size_t i = at; i < entries.size(); ++i)
        m_keyIndex[KeyRef{s, Folded(entries[i].key)}] = i;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto& s : m_sections)
        out << s.name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const std::size_t s = findSection(section);
    if (s != npos)
        for (const auto& e : m_sections[s].entries)
            out << e.key;
    return out;
}

QString FormatFloat(double v)
{
    // Uses 'g' format with 15 significant digits; QString::number always writes '.' whatever the
    // locale.
    return QString::number(v, 'g', 15);
}

} // namespace varnel
