#pragma once
// CoreResult: how an operation of the headless core says that it failed.
//
// The core never shows a message itself. An operation that can fail returns a CoreResult (or
// keeps one where it has no return value of its own, such as a run); its caller passes it up.
// Only the program's windows (app/) turn the texts into message boxes, through the dialog
// service; the command-line replay prints them on standard error.
//
//   ok     false once anything failed;
//   error  the first failure's text, translated, exactly as the person is to read it;
//   later  the texts of further failures of the same operation, in order (an operation that
//          goes on after a failure, such as the analysis run, may report more than one).
// What an operation still computed after a failure is said by that operation.
#include <QString>
#include <QStringList>

namespace varnel {

struct CoreResult {
    bool ok = true;
    QString error;
    QStringList later;

    static CoreResult Failed(const QString& text) { return {false, text, {}}; }

    explicit operator bool() const { return ok; }

    // Adds a failure: the first becomes `error`, the others go to `later`.
    void Fail(const QString& text)
    {
        if (ok) {
            ok = false;
            error = text;
        } else {
            later << text;
        }
    }
    // Adds every failure of another result, in order.
    void Take(const CoreResult& other)
    {
        if (other.ok)
            return;
        Fail(other.error);
        for (const QString& t : other.later)
            Fail(t);
    }
    // Every failure's text, first to last.
    QStringList Texts() const
    {
        if (ok)
            return {};
        QStringList all{error};
        all << later;
        return all;
    }
};

} // namespace varnel
