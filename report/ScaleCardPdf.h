#pragma once
// The printable scale card: one page, written as a PDF through the report's printer (the default
// printer's paper, A4 when there is none, no margins, drawn at 100 %): the card as
// workflow/ScaleCard.h lays it out (marker, grey and white patch, ruler in millimetres, outline to
// cut along) and, below it, in words how to print it without scaling, how to check the print with
// a ruler and how to photograph it.
#include <QString>

class QPainter;
class QPageLayout;

namespace varnel {

// Writes the card's page to `pdfPath`, replacing the file whole. False with `error` (translated,
// naming the file) when it cannot be written.
bool WriteScaleCardPdf(const QString& pdfPath, QString& error);

// Draws the page with `painter` on a device of `dotsPerInch` (the card at its top left, 20 mm
// from the paper's edges, the text below it, `pageWidthMm` wide).
void DrawScaleCardPage(QPainter& painter, double dotsPerInch, double pageWidthMm);

// Where the card's top-left corner lies on the page, in millimetres from the paper's corner.
inline constexpr double CardPageLeftMm = 20.0;
inline constexpr double CardPageTopMm = 32.0;

} // namespace varnel
