#pragma once
// Masks written as text for readable cases: one string per row, '.' = 0, '#' = 1, a digit
// = that value.
#include "QLib/QROIL.h"

#include <random>
#include <string>
#include <vector>

inline void SetMaskText(TQROIL& roi, const std::vector<std::string>& rows)
{
    for (int y = 0; y < roi.maxY; ++y)
        for (int x = 0; x < roi.maxX; ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            roi.l[x][y] = c == '#' ? 1 : (c == '.' ? 0 : static_cast<unsigned char>(c - '0'));
        }
}

inline TQROIL MaskOf(const std::vector<std::string>& rows, int x0 = 0, int y0 = 0)
{
    TQROIL roi(int(rows[0].size()), int(rows.size()));
    SetMaskText(roi, rows);
    roi.X0 = x0;
    roi.Y0 = y0;
    return roi;
}

inline std::vector<std::string> TextOf(const TQROIL& roi)
{
    std::vector<std::string> rows(std::size_t(roi.maxY), std::string(std::size_t(roi.maxX), '.'));
    for (int y = 0; y < roi.maxY; ++y)
        for (int x = 0; x < roi.maxX; ++x) {
            const int v = roi.l[x][y];
            rows[std::size_t(y)][std::size_t(x)] = v == 0 ? '.' : (v == 1 ? '#' : char('0' + v));
        }
    return rows;
}

// Random 0/1 mask (optionally with some 2s) of the given fill probability.
inline void FillRandom(TQROIL& roi, std::mt19937& rng, double density, bool withTwos)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y) {
            const double r = u(rng);
            roi.l[x][y] = r < density ? 1 : (withTwos && r < density + 0.1 ? 2 : 0);
        }
}

struct MaskSize {
    int w, h;
};
// Sizes for kernel tests: single pixels, single rows and columns, odd and even blocks.
inline const std::vector<MaskSize>& KernelSizes()
{
    static const std::vector<MaskSize> sizes = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 3},
                                                {7, 5}, {16, 16}, {33, 17}, {4, 40}};
    return sizes;
}
