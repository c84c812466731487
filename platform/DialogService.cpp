/*
 * Holds the single replaceable dialog service and its two implementations. message() builds a
 * Request with the default Ok button and hands it to ask() of whichever service is installed. The
 * message-box version builds a QMessageBox from the request and maps the clicked button back to a
 * result. The scripted version records each request and answers from its queue.
 */
#include "platform/DialogService.h"

#include "platform/core/Translate.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <map>

namespace varnel {
namespace {
std::unique_ptr<DialogService>& slot()
{
    // A function-local static, created on first use, so a message-box service exists even before
    // anything installs one.
    static std::unique_ptr<DialogService> service = std::make_unique<MessageBoxDialogService>();
    return service;
}

QMessageBox::Icon toIcon(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::Information: return QMessageBox::Information;
    case DialogService::Icon::Warning: return QMessageBox::Warning;
    case DialogService::Icon::Error: return QMessageBox::Critical;
    case DialogService::Icon::Question: return QMessageBox::Question;
    case DialogService::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

DialogService& DialogService::instance()
{
    return *slot();
}

std::unique_ptr<DialogService> DialogService::setInstance(std::unique_ptr<DialogService> service)
{
    if (!service)
        service = std::make_unique<MessageBoxDialogService>();
    // After the swap, `service` holds the previous instance, and the caller takes ownership of it.
    std::swap(slot(), service);
    return service;
}

void DialogService::message(QWidget* parent, const QString& text, Icon icon, const QString& caption)
{
    Request r;
    // An empty caption gets the program's name as the window title.
    r.caption = caption.isEmpty() ? QStringLiteral("Varnel Home") : caption;
    r.text = text;
    r.icon = icon;
    ask(parent, r);
}

int MessageBoxDialogService::ask(QWidget* parent, const Request& request)
{
    QMessageBox box(parent);
    box.setWindowTitle(request.caption);
    box.setIcon(toIcon(request.icon));
    // With a title, the title becomes the bold (escaped) main text and the message becomes the
    // informative text.
    if (request.title.isEmpty()) {
        box.setText(request.text);
    } else {
        box.setText(QStringLiteral("<b>%1</b>").arg(request.title.toHtmlEscaped()));
        box.setInformativeText(request.text);
    }
    std::map<QAbstractButton*, int> results;
    for (const auto& c : request.custom) {
        // Every custom button uses AcceptRole. Its result is found later by button pointer, not by
        // role.
        QPushButton* b = box.addButton(c.text, QMessageBox::AcceptRole);
        results[b] = c.result;
        if (c.result == request.defaultResult)
            box.setDefaultButton(b);
    }
    const struct { int flag; QMessageBox::StandardButton std; int result; const char* text; } common[] = {
        {ButtonYes, QMessageBox::Yes, Yes, N_("Yes")},
        {ButtonNo, QMessageBox::No, No, N_("No")},
        {ButtonOk, QMessageBox::Ok, Ok, N_("OK")},
        {ButtonCancel, QMessageBox::Cancel, Cancel, N_("Cancel")},
    };
    int escapeResult = Closed;
    for (const auto& c : common) {
        if (!(request.commonButtons & c.flag))
            continue;
        QPushButton* b = box.addButton(c.std);
        b->setText(_(c.text));
        results[b] = c.result;
        if (c.result == request.defaultResult)
            box.setDefaultButton(b);
        // The Escape result prefers Cancel, then No, then Ok. For example, Yes|No gives No, and Ok
        // alone gives Ok.
        if (c.result == Cancel || (c.result == No && escapeResult != Cancel) || (c.result == Ok && escapeResult == Closed))
            escapeResult = c.result;
    }
    box.exec();
    const auto it = results.find(box.clickedButton());
    if (it != results.end())
        return it->second;
    // A clicked button outside the map, such as a closed window, returns Cancel when a Cancel
    // button was asked for, otherwise the escape choice above.
    return request.commonButtons & ButtonCancel ? Cancel : escapeResult;
}

int ScriptedDialogService::ask(QWidget*, const Request& request)
{
    // Every request is recorded before it is answered, including those answered by default.
    asked.push_back(request);
    if (answers.empty())
        return request.defaultResult;
    // Answers are used first in, first out.
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

} // namespace varnel
