#pragma once
// Plain reference implementations of the filters, written from their definitions with no
// running sums or histograms, and the random ROIs the kernels are checked on.
#include "QLib/QFilters.h"
#include "qlib/QLibTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace filtertest {

using qlibtest::Mask;

// Value fills: uniform bytes, or a narrow band so that neighbouring ranks share histogram bins.
enum class Values { Uniform, Narrow };

inline void FillValues(TQROIU& roi, Values kind, std::mt19937& rng)
{
    std::uniform_int_distribution<int> wide(0, 255), narrow(100, 140);
    auto byte = [&] { return kind == Values::Uniform ? wide(rng) : narrow(rng); };
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            roi.g[x][y] = static_cast<unsigned char>(byte());
    if (auto* c = dynamic_cast<TQROIRGB*>(&roi))
        for (int x = 0; x < roi.maxX; ++x)
            for (int y = 0; y < roi.maxY; ++y)
                c->RGB32[x][y] = TQROIRGB::Pack(byte(), byte(), byte());
}

template <class Roi>
Roi RandomRoi(int w, int h, Mask mask, Values kind, std::mt19937& rng)
{
    Roi roi(w, h);
    qlibtest::FillMask(roi, mask, rng);
    FillValues(roi, kind, rng);
    return roi;
}

// The window pixels of (x, y) that count (mask set, or all), as flat indices x*maxY+y.
inline std::vector<std::pair<int, int>> WindowPixels(const TQROIL& src, int x, int y, int r, bool all)
{
    std::vector<std::pair<int, int>> px;
    for (int xx = std::max(0, x - r); xx <= std::min(src.maxX - 1, x + r); ++xx)
        for (int yy = std::max(0, y - r); yy <= std::min(src.maxY - 1, y + r); ++yy)
            if (all || src.l[xx][yy] != 0)
                px.emplace_back(xx, yy);
    return px;
}

// Exact order statistic trunc((N-1)*p) of each channel, by sorting every window.
template <class Roi>
Roi ReferencePercentile(const Roi& src, int r, double p, bool all)
{
    Roi out(src);
    if (r <= 0)
        return out;
    for (int x = 0; x < src.maxX; ++x)
        for (int y = 0; y < src.maxY; ++y) {
            if (!all && src.l[x][y] == 0)
                continue;
            const auto px = WindowPixels(src, x, y, r, all);
            const auto n = static_cast<int>(px.size());
            const int G = static_cast<int>((n - 1) * p);
            auto rank = [&](auto value) {
                std::vector<int> v;
                for (auto [xx, yy] : px)
                    v.push_back(value(xx, yy));
                std::nth_element(v.begin(), v.begin() + G, v.end());
                return v[static_cast<std::size_t>(G)];
            };
            if constexpr (std::is_same_v<Roi, TQROIRGB>) {
                out.RGB32[x][y] = TQROIRGB::Pack(rank([&](int a, int b) { return TQROIRGB::Red(src.RGB32[a][b]); }),
                                                 rank([&](int a, int b) { return TQROIRGB::Green(src.RGB32[a][b]); }),
                                                 rank([&](int a, int b) { return TQROIRGB::Blue(src.RGB32[a][b]); }));
            } else {
                out.g[x][y] = static_cast<unsigned char>(rank([&](int a, int b) { return src.g[a][b]; }));
            }
            out.l[x][y] = 1;
        }
    return out;
}

// One pass of the box mean, walked pixel by pixel along rows (horizontal) or columns, with the
// running sum the filter defines: built at the first owning pixel of a line, then slid.
template <class T, class Q>
void ReferenceMeanPass(const TQMatrix<T>& in, const TQMatrix<unsigned char>& m, TQMatrix<T>& out, int maxX, int maxY,
                       int r, bool all, bool horizontal, Q quotient)
{
    using Acc = std::conditional_t<std::is_floating_point_v<T>, double, long long>;
    const int lines = horizontal ? maxY : maxX, len = horizontal ? maxX : maxY;
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> std::pair<int, int> { return horizontal ? std::pair{i, line} : std::pair{line, i}; };
        auto counts = [&](int i) { auto [x, y] = at(i); return all || m[x][y] != 0; };
        auto value = [&](int i) { auto [x, y] = at(i); return static_cast<Acc>(in[x][y]); };
        Acc sum{};
        int cnt = 0;
        bool built = false;
        for (int i = 0; i < len; ++i) {
            if (!built) {
                if (!counts(i))
                    continue;
                for (int j = std::max(0, i - r); j <= std::min(len - 1, i + r); ++j)
                    if (counts(j)) {
                        sum += value(j);
                        ++cnt;
                    }
                built = true;
            } else {
                if (i - r - 1 >= 0 && counts(i - r - 1)) {
                    sum -= value(i - r - 1);
                    --cnt;
                }
                if (i + r < len && counts(i + r)) {
                    sum += value(i + r);
                    ++cnt;
                }
            }
            if (counts(i) && cnt > 0) {
                auto [x, y] = at(i);
                out[x][y] = quotient(sum, cnt);
            }
        }
    }
}

inline unsigned char RoundHalfUp(long long sum, int cnt)
{
    return static_cast<unsigned char>(static_cast<long long>(static_cast<double>(sum) / cnt + 0.5));
}

// The separable mean on one value matrix: row pass into a copy, column pass back.
template <class T, class Q>
void ReferenceMean(TQMatrix<T>& g, TQMatrix<unsigned char>& l, int maxX, int maxY, int r, bool all, Q quotient)
{
    TQMatrix<T> copy(g);
    ReferenceMeanPass(copy, l, g, maxX, maxY, r, all, true, quotient);
    copy = g;
    ReferenceMeanPass(copy, l, g, maxX, maxY, r, all, false, quotient);
    for (int x = 0; x < maxX; ++x)
        for (int y = 0; y < maxY; ++y)
            if (all || l[x][y] != 0)
                l[x][y] = 1;
}

template <class Roi>
void ExpectSameRoi(const Roi& a, const Roi& b, const std::string& what)
{
    ASSERT_EQ(a.maxX, b.maxX) << what;
    ASSERT_EQ(a.maxY, b.maxY) << what;
    for (int x = 0; x < a.maxX; ++x)
        for (int y = 0; y < a.maxY; ++y) {
            ASSERT_EQ(a.l[x][y], b.l[x][y]) << what << " l at " << x << "," << y;
            ASSERT_EQ(a.g[x][y], b.g[x][y]) << what << " g at " << x << "," << y;
            if constexpr (std::is_same_v<Roi, TQROIRGB>) {
                ASSERT_EQ(a.RGB32[x][y], b.RGB32[x][y]) << what << " RGB32 at " << x << "," << y;
            }
        }
}

} // namespace filtertest
