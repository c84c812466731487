#pragma once
// The about box: program name, version and the note that the assessment is informational.
#include <QDialog>

namespace varnel {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
};

} // namespace varnel
