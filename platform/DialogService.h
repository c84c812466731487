#pragma once
// Every modal question and message of the program goes through one replaceable service, so
// tests can answer them and check what was asked.
#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace varnel {

class DialogService {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    // Result codes of the common buttons; custom buttons bring their own (100, 101, ...).
    enum Result { Ok = 1, Cancel = 2, Yes = 6, No = 7, Closed = 0 };
    enum CommonButton { ButtonOk = 1, ButtonCancel = 2, ButtonYes = 4, ButtonNo = 8 };

    struct CustomButton {
        QString text;
        int result = 0;
    };
    struct Request {
        QString caption;       // window title
        QString title;         // the bold main instruction (may be empty)
        QString text;          // the message
        Icon icon = Icon::None;
        std::vector<CustomButton> custom;
        int commonButtons = ButtonOk;
        int defaultResult = Ok; // the button taken by Enter
    };

    virtual ~DialogService() = default;
    // Shows the request modally and returns the chosen button's result; closing the dialog
    // returns Cancel when a Cancel button exists, otherwise Closed.
    virtual int ask(QWidget* parent, const Request& request) = 0;

    // A plain message with an Ok button.
    void message(QWidget* parent, const QString& text, Icon icon = Icon::Information,
                 const QString& caption = QString());

    static DialogService& instance();
    // Replaces the service (tests); returns the previous one. Passing null restores the
    // message-box implementation.
    static std::unique_ptr<DialogService> setInstance(std::unique_ptr<DialogService> service);
};

// Shows real message boxes.
class MessageBoxDialogService : public DialogService {
public:
    int ask(QWidget* parent, const Request& request) override;
};

// Answers from a queue and records every request; with an empty queue it answers the
// request's default button. For tests and for runs without a person.
class ScriptedDialogService : public DialogService {
public:
    int ask(QWidget* parent, const Request& request) override;
    std::vector<int> answers;           // taken from the front
    std::vector<Request> asked;         // every request, in order
};

} // namespace varnel
