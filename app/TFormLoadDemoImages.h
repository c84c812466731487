#pragma once
// TFormLoadDemoImages: the sample chooser of the first page. It shows the two built-in sample
// pairs (baseline and follow-up side by side) with "Load Sample 1" and "Load Sample 2", and
// "Open photographs..." for the user's own files. The chooser remembers the last sample chosen.
#include <QDialog>

class QLabel;

namespace varnel {

class TStatusBarPro;

class TFormLoadDemoImages : public QDialog {
    Q_OBJECT
public:
    enum class Choice { None, Sample1, Sample2, OpenFiles };

    explicit TFormLoadDemoImages(QWidget* parent = nullptr);

    // Shows the chooser modally and returns what the user chose (None for any other way of
    // closing it).
    Choice Choose();
    Choice LastChoice() const { return m_choice; }
    // 0 before any sample was chosen, then 1 or 2.
    int SampleNumber() const { return m_sampleNumber; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(Choice choice);
    void fillPictures();

    Choice m_choice = Choice::None;
    int m_sampleNumber = 0;
    QLabel* m_picture[4] = {};
    bool m_picturesFilled = false;
    TStatusBarPro* m_statusBar = nullptr;
};

} // namespace varnel
