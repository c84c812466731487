/*
 * Checks whether the coarse-to-fine and the exhaustive field search lead to the same result for
 * one pair. CompareFields walks both node arrays index by index and counts the cells that agree.
 * ComparePairs renders each results' pairs as text rows and compares them row by row. Both write
 * into one FieldAgreement, whose differences mix cell lines and row lines, and Add folds the
 * per-seed agreements into a total.
 */
#include "FieldComparison.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace evaluate {

void FieldAgreement::Add(const FieldAgreement& other)
{
    cells += other.cells;
    within += other.within;
    differences += other.differences;
    // The total keeps samePairs only while every part has it, so one differing seed makes it false
    // for good.
    samePairs = samePairs && other.samePairs;
}

bool CompareFields(const QJsonObject& coarse, const QJsonObject& exhaustive, FieldAgreement& out, QString* error)
{
    const QJsonArray a = coarse.value("nodes").toArray(), b = exhaustive.value("nodes").toArray();
    // An empty array is rejected, so a file that could not be read (an empty object) fails instead
    // of agreeing on zero cells; error must not be null.
    if (a.isEmpty() || a.size() != b.size() || coarse.value("cell") != exhaustive.value("cell")) {
        *error = QStringLiteral("the two node files describe different grids");
        return false;
    }
    for (qsizetype k = 0; k < a.size(); ++k) {
        const QJsonObject p = a[k].toObject(), q = b[k].toObject();
        if (p.value("x") != q.value("x") || p.value("y") != q.value("y")) {
            *error = QStringLiteral("the two node files describe different grids");
            return false;
        }
        ++out.cells;
        const bool hasP = p.value("present").toBool(), hasQ = q.value("present").toBool();
        const double ddx = std::abs(p.value("dx").toDouble() - q.value("dx").toDouble());
        const double ddy = std::abs(p.value("dy").toDouble() - q.value("dy").toDouble());
        // Two ties agree whatever their dx and dy. Two found values agree when the larger axis
        // difference is at most 1 px, so dx off by 0.6 and dy off by 1.2 gets a line. Found
        // against tie always gets a line.
        if (hasP == hasQ && (!hasP || std::max(ddx, ddy) <= MaxNodeDifference)) {
            ++out.within;
            continue;
        }
        out.differences << QStringLiteral("cell at (%1, %2): coarse-to-fine %3 (%4, %5) q %6, exhaustive %7 (%8, %9) q %10")
                               .arg(p.value("x").toInt())
                               .arg(p.value("y").toInt())
                               .arg(hasP ? "found" : "tie")
                               .arg(p.value("dx").toDouble())
                               .arg(p.value("dy").toDouble())
                               .arg(p.value("quality").toDouble(), 0, 'f', 4)
                               .arg(hasQ ? "found" : "tie")
                               .arg(q.value("dx").toDouble())
                               .arg(q.value("dy").toDouble())
                               .arg(q.value("quality").toDouble(), 0, 'f', 4);
    }
    return true;
}

void ComparePairs(const QJsonObject& coarse, const QJsonObject& exhaustive, FieldAgreement& out)
{
    auto rows = [](const QJsonObject& results) {
        QStringList r;
        for (const QJsonValue& v : results.value("pairs").toArray()) {
            const QJsonObject p = v.toObject();
            auto id = [&](const char* key) {
                // A null id shows as a dash, e.g. "-/7 Ok" for a pair without a baseline mole.
                return p.value(key).isNull() ? QStringLiteral("-") : QString::number(p.value(key).toInt());
            };
            r << QStringLiteral("%1/%2 %3").arg(id("baseline"), id("followup"),
                                                p.value("conspicuous").toBool() ? "Check" : "Ok");
        }
        return r;
    };
    const QStringList a = rows(coarse), b = rows(exhaustive);
    // Equal rows leave samePairs as it was, so this never sets it back to true.
    if (a == b)
        return;
    out.samePairs = false;
    // Runs to the longer list and shows the shorter list's missing rows as none; row numbers start
    // at 1.
    for (qsizetype k = 0; k < std::max(a.size(), b.size()); ++k) {
        const QString x = k < a.size() ? a[k] : QStringLiteral("none"), y = k < b.size() ? b[k] : QStringLiteral("none");
        if (x != y)
            out.differences << QStringLiteral("row %1: coarse-to-fine %2, exhaustive %3").arg(k + 1).arg(x, y);
    }
}

} // namespace evaluate
