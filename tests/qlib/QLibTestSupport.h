/*
 * Provides the shared test data for the ROI tests. Sizes and Masks give the grid a kernel is run
 * over. FillMask sets the l mask of each pixel to all clear, all set or a fair coin. The
 * FillRandom overloads then add random values: bytes in g for grey ROIs, words below 2^24 in RGB32
 * for colour ones (after the grey fill through the TQROIU base), and doubles in [-1000, 1000) for
 * TQROID. Each fill walks columns outer and rows inner on the caller's generator, so a seed
 * reproduces a case only while the calls keep their order.
 */
#pragma once
// Shared fixtures of the image-library tests: seeded random ROIs and the size/mask grid every
// kernel is checked over.
#include "QLib/QROID.h"
#include "QLib/QROIRGB.h"

#include <QSize>
#include <random>
#include <vector>

namespace qlibtest {

enum class Mask { Empty, Full, Random };

inline const std::vector<QSize>& Sizes()
{
    // The sizes reach from a single pixel to odd, non-square shapes, so one-pixel and edge cases
    // are part of every grid run.
    static const std::vector<QSize> sizes{{1, 1}, {2, 3}, {5, 5}, {7, 4}, {16, 9}, {33, 17}};
    return sizes;
}

inline const std::vector<Mask>& Masks()
{
    static const std::vector<Mask> masks{Mask::Empty, Mask::Full, Mask::Random};
    return masks;
}

inline void FillMask(TQROIL& roi, Mask mask, std::mt19937& rng)
{
    std::bernoulli_distribution coin(0.5);
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            roi.l[x][y] = mask == Mask::Full ? 1 : (mask == Mask::Empty ? 0 : (coin(rng) ? 1 : 0));
}

inline void FillRandom(TQROIU& roi, Mask mask, std::mt19937& rng)
{
    FillMask(roi, mask, rng);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            roi.g[x][y] = static_cast<unsigned char>(byte(rng));
}

inline void FillRandom(TQROIRGB& roi, Mask mask, std::mt19937& rng)
{
    FillRandom(static_cast<TQROIU&>(roi), mask, rng);
    std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFF);
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            roi.RGB32[x][y] = word(rng);
}

inline void FillRandom(TQROID& roi, Mask mask, std::mt19937& rng)
{
    FillMask(roi, mask, rng);
    std::uniform_real_distribution<double> v(-1000.0, 1000.0);
    for (int x = 0; x < roi.maxX; ++x)
        for (int y = 0; y < roi.maxY; ++y)
            roi.g[x][y] = v(rng);
}

// The same pixels, mask and values (colour too when both are colour ROIs).
template <class R>
bool SamePixels(const R& a, const R& b)
{
    if (a.maxX != b.maxX || a.maxY != b.maxY)
        return false;
    for (int x = 0; x < a.maxX; ++x)
        for (int y = 0; y < a.maxY; ++y) {
            if (a.l[x][y] != b.l[x][y])
                return false;
            // The requires checks run at compile time, so a type without g or without RGB32 skips
            // that comparison instead of failing to compile.
            if constexpr (requires { a.g; })
                if (a.g[x][y] != b.g[x][y])
                    return false;
            if constexpr (requires { a.RGB32; })
                if (a.RGB32[x][y] != b.RGB32[x][y])
                    return false;
        }
    return true;
}

} // namespace qlibtest
