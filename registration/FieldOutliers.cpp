/*
 * Finds matched grid nodes whose displacement disagrees with a robust prediction from their
 * neighbours, and clears them round by round. Each round first scores every present node by its
 * deviation over the deviation it is allowed. It then clears only those scoring above 1 that no
 * node in their 3x3 block outscores, so a bad node goes before it is held against its neighbours.
 */
#include "registration/FieldOutliers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The lower median for an even count: either middle value would do.
double LowerMedian(std::vector<double>& v)
{
    // For 4 predictions mid is index 1, the second smallest. The vector is reordered, which does
    // no harm because it is rebuilt for every node; it must not be empty, and the caller passes at
    // least 3.
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

} // namespace

int RejectFieldOutliers(const TCoverage2D& grid, TQROID& dx, TQROID& dy, TQROID& quality, double pixelsPerMM)
{
    const int countX = grid.CountX(), countY = grid.CountY();
    if (countX <= 0 || countY <= 0)
        return 0;
    // A zero, negative or non-finite scale gives 0, so the limit falls back to OutlierLimitMinPx.
    // At 10 pixels per mm the limit is 7.5 pixels; at 2 it is 2 pixels.
    const double ppmm = std::isfinite(pixelsPerMM) && pixelsPerMM > 0 ? pixelsPerMM : 0.0;
    const double limit = std::max(OutlierLimitMm * ppmm, OutlierLimitMinPx);
    auto nodeX = [&](int i) { return grid.SegmentX(i).Center(); };
    auto nodeY = [&](int j) { return grid.SegmentY(j).Center(); };
    auto present = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= countX || j >= countY)
            return false;
        const int x = nodeX(i), y = nodeY(j);
        return dx.l[x][y] != 0 && dy.l[x][y] != 0;
    };
    auto valueX = [&](int i, int j) { return dx.g[nodeX(i)][nodeY(j)]; };
    auto valueY = [&](int i, int j) { return dy.g[nodeX(i)][nodeY(j)]; };

    int presentCount = 0;
    for (int i = 0; i < countX; ++i)
        for (int j = 0; j < countY; ++j)
            presentCount += present(i, j) ? 1 : 0;
    const int mostCleared = presentCount / 2;

    // The last four rows negate the first four, so k < 4 visits each axis once for the between
    // prediction, while all eight directions feed the extrapolation.
    static constexpr int Directions[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};
    int cleared = 0;
    std::vector<double> px, py;
    std::vector<std::pair<int, int>> outliers;
    // How far each node is off its prediction, in units of what it is allowed; 0 for nodes not
    // judged, [i * countY + j].
    std::vector<double> off(static_cast<std::size_t>(countX) * static_cast<std::size_t>(countY));
    auto offAt = [&](int i, int j) -> double& { return off[static_cast<std::size_t>(i * countY + j)]; };
    for (int round = 0; round < OutlierRounds; ++round) {
        outliers.clear();
        std::fill(off.begin(), off.end(), 0.0);
        for (int i = 0; i < countX; ++i)
            for (int j = 0; j < countY; ++j) {
                if (!present(i, j))
                    continue;
                px.clear();
                py.clear();
                int between = 0;
                for (int k = 0; k < 8; ++k) {
                    const int a = Directions[k][0], b = Directions[k][1];
                    // Between two opposite neighbours (each axis once).
                    if (k < 4 && present(i + a, j + b) && present(i - a, j - b)) {
                        ++between;
                        // With x values 10 and 14 on either side the between prediction is 12.
                        // With 12 and 14 ahead, the extrapolation is 2*12 - 14 = 10, so a linear
                        // field predicts itself.
                        px.push_back((valueX(i + a, j + b) + valueX(i - a, j - b)) / 2);
                        py.push_back((valueY(i + a, j + b) + valueY(i - a, j - b)) / 2);
                    }
                    // On from two neighbours in a row.
                    if (present(i + a, j + b) && present(i + 2 * a, j + 2 * b)) {
                        px.push_back(2 * valueX(i + a, j + b) - valueX(i + 2 * a, j + 2 * b));
                        py.push_back(2 * valueY(i + a, j + b) - valueY(i + 2 * a, j + 2 * b));
                    }
                }
                if (px.size() < 3)
                    continue;
                const double allowed = between >= 2 ? limit : 2 * limit;
                // A node 15 pixels off in x against an allowance of 7.5 scores 2.0; only scores
                // above 1 count as outliers.
                offAt(i, j) = std::max(std::abs(valueX(i, j) - LowerMedian(px)), std::abs(valueY(i, j) - LowerMedian(py))) / allowed;
            }
        // Where most nodes disagree there is no majority to trust.
        if (round == 0 && std::count_if(off.begin(), off.end(), [](double v) { return v > 1.0; }) > mostCleared)
            return 0;
        // A far-off node spoils the predictions of the nodes around it; it goes first, and they
        // are judged again without it in the next round.
        for (int i = 0; i < countX; ++i)
            for (int j = 0; j < countY; ++j) {
                if (offAt(i, j) <= 1.0)
                    continue;
                bool worst = true;
                // The block includes the node itself, which never beats itself, and tied nodes
                // both stay worst. The break leaves only the inner loop; the outer one stops on
                // worst.
                for (int a = std::max(0, i - 1); a <= std::min(countX - 1, i + 1) && worst; ++a)
                    for (int b = std::max(0, j - 1); b <= std::min(countY - 1, j + 1); ++b)
                        if (offAt(a, b) > offAt(i, j)) {
                            worst = false;
                            break;
                        }
                if (worst)
                    outliers.emplace_back(nodeX(i), nodeY(j));
            }
        // When clearing this round's worst nodes would push the total past half the present nodes,
        // none of them is cleared, and earlier rounds' clearing stands.
        if (outliers.empty() || cleared + static_cast<int>(outliers.size()) > mostCleared)
            break;
        for (const auto& [x, y] : outliers) {
            dx.g[x][y] = dy.g[x][y] = quality.g[x][y] = 0.0;
            dx.l[x][y] = dy.l[x][y] = quality.l[x][y] = 0;
        }
        cleared += static_cast<int>(outliers.size());
    }
    return cleared;
}
