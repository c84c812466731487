#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace varnel {

QByteArray ReadFileNoFollow(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<qsizetype>(n));
    }
    ::close(fd);
    if (ok)
        *ok = true;
    return data;
}

bool WriteFileReplacing(const QString& path, const QByteArray& data)
{
    const QFileInfo info(path);
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                        + QStringLiteral(".XXXXXX"));
    const int fd = mkstemp(tmpl.data()); // O_EXCL, mode 0600
    if (fd < 0)
        return false;
    const char* p = data.constData();
    qsizetype left = data.size();
    bool good = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            good = false;
            break;
        }
        p += n;
        left -= n;
    }
    // Keep the permissions an ordinary file of the user would get (umask applies).
    const mode_t mask = umask(0);
    umask(mask);
    if (good)
        good = fchmod(fd, 0666 & ~mask) == 0;
    if (::close(fd) != 0)
        good = false;
    if (good)
        good = ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) == 0;
    if (!good)
        ::unlink(tmpl.constData());
    return good;
}

IniFile::Section* IniFile::find(const QString& section)
{
    for (auto& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section* IniFile::find(const QString& section) const
{
    return const_cast<IniFile*>(this)->find(section);
}

void IniFile::parse(const QString& text)
{
    m_sections.clear();
    Section* current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            current = find(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        bool replaced = false;
        for (auto& e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

bool IniFile::load(const QString& path)
{
    bool ok = false;
    const QByteArray data = ReadFileNoFollow(path, &ok);
    parse(ok ? QString::fromUtf8(data) : QString());
    return ok;
}

QString IniFile::toText() const
{
    QString out;
    for (const auto& s : m_sections) {
        out += QLatin1Char('[') + s.name + QStringLiteral("]\n");
        for (const auto& e : s.entries)
            out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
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
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return fallback;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would start a new key on reading: keep values on one line.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Section* s = find(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            return;
        }
    s->entries.push_back({key, clean});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    if (Section* s = find(section))
        std::erase_if(s->entries, [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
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
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            out << e.key;
    return out;
}

QString FormatFloat(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace varnel
