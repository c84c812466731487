#pragma once
// The scale card on the first page: the line under a photograph that holds the card, printing
// the card ("Print scale card..."), and the one question for the side of the person's print.
// The page (TPanelLoadImages) owns the widgets; these are the words and the steps.
#include "workflow/ScaleCard.h"

#include <QDialog>
#include <QString>
#include <functional>

class QDoubleSpinBox;
class QWidget;

namespace varnel {

// "scale card found: 9.8 pixels per millimetre", or that it was photographed too obliquely;
// empty without a card. Translated.
QString ScaleCardFoundText(const ScaleCardFind& card);

// "Print scale card...": asks where to save the card's PDF (`pickPath`; empty = cancelled),
// writes it, and offers to open it for printing, saying how to print it. Messages through the
// dialog service.
void PrintScaleCard(QWidget* parent, const std::function<QString()>& pickPath);

// The question for the side of the printed marker, measured with a ruler: the side in mm, or 0
// when the person answers later.
class TFormMarkerSide : public QDialog {
    Q_OBJECT
public:
    explicit TFormMarkerSide(QWidget* parent = nullptr);
    QDoubleSpinBox* EditSide() const { return m_side; }
    // Modal; the side confirmed, or 0.
    double Ask();

private:
    QDoubleSpinBox* m_side = nullptr;
};

} // namespace varnel
