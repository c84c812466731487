#pragma once
// Comparing the analysis of one pair with the field searched coarse to fine and exhaustively
// (varnel-evaluate --compare-field-search).
//
//  - Fields: the node files of both replays (varnel-home --field-nodes). A cell agrees when
//    neither search found a value there (a tie), or both did and their displacements differ by
//    at most MaxNodeDifference pixels on each axis.
//  - Results: the "pairs" of both results.json as rows (baseline id, follow-up id,
//    conspicuous), in row order; they must be equal row for row.
#include <QJsonObject>
#include <QStringList>

namespace evaluate {

inline constexpr double MaxNodeDifference = 1.0;

struct FieldAgreement {
    int cells = 0;
    int within = 0;
    QStringList differences;  // one line per cell beyond the limit or row that differs
    bool samePairs = true;

    void Add(const FieldAgreement& other);
    double Share() const { return cells > 0 ? double(within) / cells : 1.0; }
};

// False with `error` set when the node files do not describe the same grid.
bool CompareFields(const QJsonObject& coarse, const QJsonObject& exhaustive, FieldAgreement& out, QString* error);
// Fills samePairs and adds a line per differing row.
void ComparePairs(const QJsonObject& coarse, const QJsonObject& exhaustive, FieldAgreement& out);

} // namespace evaluate
