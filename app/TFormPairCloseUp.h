#pragma once
// The close-up of one result row: the mole in image A and in image B side by side, both cut
// about the mole at one scale (at least 8 mm, or one and a half times the larger diameter, to
// each side) and enlarged, with the same dashed circle on both (the larger mole's radius plus
// 1 mm, in the row's colour) and a 5 mm bar, so a change of size or shade shows at a glance.
// The row's caption and its words stand above the pictures. Where one side has no mole, its
// picture is cut where the displacement field puts the partner. The results page keeps one
// close-up open and shows in it whichever row is selected.
#include <QDialog>

class QLabel;
class TAnalysisRun;
class TNaevusPair;

namespace varnel {

class TFormPairCloseUp : public QDialog {
    Q_OBJECT
public:
    explicit TFormPairCloseUp(QWidget* parent = nullptr);

    void ShowPair(const TAnalysisRun& run, const TNaevusPair& pair, const QString& caption, const QString& words);

    QLabel* Heading() const { return m_heading; }
    QLabel* PictureA() const { return m_pictureA; }
    QLabel* PictureB() const { return m_pictureB; }

private:
    QLabel* m_heading = nullptr;
    QLabel* m_pictureA = nullptr;
    QLabel* m_pictureB = nullptr;
};

} // namespace varnel
