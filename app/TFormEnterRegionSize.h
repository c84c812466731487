#pragma once
// The question for the real width of the analysis region, in whole centimetres.
//
// A small white dialog (361 x 183, fixed size, centred on its parent): a centred prompt, the
// numbers-only, right-aligned edit EditEstRegionWidth (starts with "50" and keeps its last text
// for the whole run, since the dialog object lives as long as the region page) with the unit
// "cm", and the command-link button ButtonOk. "Ok" and Enter in the edit accept (the region step
// then writes FormEnterRegionSize/EditEstRegionWidthText into the run record); closing the
// dialog any other way rejects it.
#include <QDialog>

class QCommandLinkButton;
class QLabel;
class QLineEdit;

namespace varnel {

class TFormEnterRegionSize : public QDialog {
    Q_OBJECT
public:
    explicit TFormEnterRegionSize(QWidget* parent = nullptr);

    // The width text as typed.
    QString WidthText() const;
    QLineEdit* EditEstRegionWidth() const { return m_edit; }
    QCommandLinkButton* ButtonOk() const { return m_ok; }

    // Shows the dialog modally, centred on `over` when given. True when it ended with "Ok".
    bool Execute(QWidget* over);

private:
    void onOk();

    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_unit = nullptr;
    QCommandLinkButton* m_ok = nullptr;
};

} // namespace varnel
