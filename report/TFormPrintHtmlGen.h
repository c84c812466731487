#pragma once
// The printed report of an analysis: one HTML page in the temporary folder with its pictures.
//
// The report shows the two analysis pictures side by side, each made square (the picture
// centred on a white square of side max(w, h)) with the numbers 1.. of the first rows written
// in white onto the moles, and for the first complete groups of three rows (at most nine rows)
// the two thumbnails of each row with a small table:
//
//              n-A        n-B           Diff
//   Area       100%       B/A * 100 %   (B/A - 1) * 100 %
//   Brightness A          B             B - A
//
// where A is the row's baseline mole and B its follow-up mole; a missing mole leaves "-" in
// its cells and in the differences, and a follow-up mole without a baseline partner is its own
// 100 %. Numbers are rounded to 15 significant digits first and then half away from zero to
// the shown decimals, with the locale's decimal separator and no grouping.
//
// Each data table ends with the row's verdict in words ("Check" or "Ok", which a grey print
// keeps where it loses the colours) and what changed (analysis/ChangeWords.h). Numbered rows
// outside the complete groups follow the table as one line each ("4 - Ok: unchanged, 3.0 mm").
// Below them: a one-line legend of "Check", "Ok", A and B; what Area, Brightness and Diff mean;
// and the disclaimer of the results page.
//
// A row number is drawn bold and white with a thin dark edge, trunc(15 * ppmm) pixels high
// (text cell height), with its top-left corner 1.25 mm right of and below the mole's centre
// (both truncated), where that box lies inside the picture and apart from the numbers before
// it; otherwise the number goes where report/LabelLayout.h finds room, smaller if it must,
// with a line to its mole.
//
// Everything here works without widgets (part of the core library): the Print button and the
// replay fill a TReportInput from the comparison session (report/ReportInput.h).
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <vector>

class TNaevus;

namespace varnel {

// One row of the result lists.
struct TReportRow {
    const TNaevus* NaevusL = nullptr; // baseline mole (A), may be null
    const TNaevus* NaevusR = nullptr; // follow-up mole (B), may be null
    QImage ThumbL, ThumbR;            // the pictures the lists show for the row
    bool Check = false;               // the row is "Check" at the conspicuity limit shown
    QString Timeline;                 // the follow-up mole's time line in words, when known
};

struct TReportInput {
    QImage PictureL, PictureR;        // the two analysis pictures
    std::vector<TReportRow> Rows;     // in list order
    QDateTime DateA, DateB;           // the dates of the two photographs
    double SkinToneShift = 0.0;       // as the run scored the changes (for the words)
};

// The picture files of one report, named as the HTML names them.
struct TReportPictures {
    QString Img1, Img2;
    QStringList NL, NR;               // one per thumbnail row
};

// At most this many rows get thumbnails and numbers.
inline constexpr int ReportMaxRows = 9;

// `value` with `decimals` decimals after rounding to 15 significant digits, ties away from
// zero; never "-0". `grouped` adds the locale's thousands separators.
QString FormatFixed(double value, int decimals, const QLocale& locale, bool grouped = false);

struct TReportCells {
    QString AreaA = QStringLiteral("-"), BrightnessA = QStringLiteral("-");
    QString AreaB = QStringLiteral("-"), BrightnessB = QStringLiteral("-");
    QString AreaDiff = QStringLiteral("-"), BrightnessDiff = QStringLiteral("-");
};
TReportCells ReportCells(const TNaevus* a, const TNaevus* b, const QLocale& locale = QLocale());

// The lines of the report (without line ends) for the first `moleCount` rows.
QStringList ReportLines(const TReportInput& input, const TReportPictures& pictures, int moleCount,
                        const QLocale& locale = QLocale());

// The analysis picture with the numbers of rows 1..count on the baseline (or follow-up) moles.
QImage OverviewWithNumbers(const QImage& picture, const std::vector<TReportRow>& rows, int count, bool baseline);
// The picture stretched into the centre of a white square of side max(w, h), one pixel wider
// or taller than the picture where the margins are odd.
QImage SquarePicture(const QImage& picture);
// The ThumbSize x ThumbSize picture of a list thumbnail (the list's white frame cut off).
QImage ReportThumbnail(const QImage& listPicture);
QByteArray JpegBytes(const QImage& picture);
// Writes `bytes` to `path`, creating it (mode 0600) when missing; a link at `path` is never
// followed.
bool WriteFileNoFollow(const QString& path, const QByteArray& bytes);

class TFormPrintHtmlGen {
public:
    // The rows, pictures and dates the next Generate writes.
    void SetInput(TReportInput input) { m_input = std::move(input); }
    const TReportInput& Input() const { return m_input; }

    // Writes the pictures into new unique files of the temporary folder and the report to
    // `reportPath`. False when a file could not be made; what was written stays until
    // DeleteFiles.
    bool Generate(const QString& reportPath);
    // Removes every picture of the last Generate.
    void DeleteFiles();

    QString Img1Path, Img2Path;
    int MoleCount = 0;
    QStringList ImgNLPaths, ImgNRPaths;

private:
    TReportInput m_input;
};

// The report as files of a folder: report.html beside Img1.jpg, Img2.jpg, ImgNL0.jpg, ...,
// named relative to it; each file replaced whole. False with `error` set when one could not be
// written.
bool WriteReportFolder(const TReportInput& input, const QString& dir, QString& error);

} // namespace varnel
