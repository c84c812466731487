#pragma once
// A stand-in `crontab` command first on PATH that keeps the table in a temporary file, so no
// test ever reads or writes a real crontab. Creating the file "<table>.fail-read" or
// "<table>.fail-write" makes listing or replacing fail the way a refused crontab does.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class FakeCrontab {
public:
    FakeCrontab()
        : oldPath_(qgetenv("PATH"))
    {
        bin_ = dir_.filePath("bin");
        QDir().mkpath(bin_);
        table_ = dir_.filePath("table");
        const QByteArray t = quoted(table_);
        const QByteArray script =
            "#!/bin/sh\n"
            "t=" + t + "\n"
            "case \"$1\" in\n"
            "-l) [ -e \"$t.fail-read\" ] && { echo 'crontab: cannot read the table' >&2; exit 1; }\n"
            "    [ -e \"$t\" ] || { echo \"no crontab for tester\" >&2; exit 1; }\n"
            "    cat \"$t\";;\n"
            "-) [ -e \"$t.fail-write\" ] && { cat >/dev/null; echo 'crontab: not allowed' >&2; exit 2; }\n"
            "   cat >\"$t.new\" && mv \"$t.new\" \"$t\";;\n"
            "*) echo 'usage: crontab -l | -' >&2; exit 1;;\n"
            "esac\n";
        write(bin_ + "/crontab", script);
        QFile::setPermissions(bin_ + "/crontab", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin_) + ':' + oldPath_);
    }
    ~FakeCrontab() { qputenv("PATH", oldPath_); }
    FakeCrontab(const FakeCrontab&) = delete;
    FakeCrontab& operator=(const FakeCrontab&) = delete;

    QByteArray table() const
    {
        QFile f(table_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists() const { return QFile::exists(table_); }
    void setTable(const QByteArray& text) { write(table_, text); }
    void failRead(bool on) { flag(".fail-read", on); }
    void failWrite(bool on) { flag(".fail-write", on); }
    // Removes the stand-in from PATH, as on a system without cron.
    void hide() { qputenv("PATH", "/nonexistent"); }
    QString dir() const { return dir_.path(); }

    static void write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    static QByteArray quoted(const QString& s)
    {
        return "'" + QFile::encodeName(s).replace("'", "'\\''") + "'";
    }

private:
    void flag(const char* suffix, bool on)
    {
        if (on)
            write(table_ + suffix, "");
        else
            QFile::remove(table_ + suffix);
    }
    QTemporaryDir dir_;
    QByteArray oldPath_;
    QString bin_;
    QString table_;
};
