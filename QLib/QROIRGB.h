#pragma once
// TQROIRGB: colour ROI. RGB32[x][y] is the colour word 0x00RRGGBB (red bits 16-23, green 8-15,
// blue 0-7, top byte 0); g holds one grey channel derived from the colour (which one depends on
// how it was loaded: LoadFromBitmap channel 1 red, 2 green, 3 blue, else (R+G+B) div 3).
//
// Colour arithmetic (g and each colour byte alike unless stated):
//  - AddScalarG / SubScalarG: trunc(v +/- value) clamped to 0..255.
//  - AverageWith: (a + b) div 2.  CentredDifference (also SubG with a colour source):
//    ((a - b) / 2 + 128) mod 256, division truncating toward zero.
//  - SubtractWithOffset: red = clamp(dR + red - other.red, 0, 255), likewise green and blue;
//    g unchanged.
//  Binary operations assert equal sizes; where both masks are set (or all) they compute, elsewhere
//  they clear l.
//  - MinMaxG of a colour ROI is MinMaxRGB: extremes over all three colour bytes.
#include "QLib/QROIU.h"

#include <cstdint>

class TQROIRGB : public TQROIU {
public:
    TQROIRGB() = default;
    TQROIRGB(const TQROIRGB& src) = default;
    TQROIRGB(int pmaxX, int pmaxY) : TQROIU(pmaxX, pmaxY) { RGB32.Create(maxX, maxY); }
    TQROIRGB(const TQROIRGB* ptemp, int pX0, int pY0, int pmaxX, int pmaxY);

    static int Red(std::uint32_t w) { return static_cast<int>((w >> 16) & 255); }
    static int Green(std::uint32_t w) { return static_cast<int>((w >> 8) & 255); }
    static int Blue(std::uint32_t w) { return static_cast<int>(w & 255); }
    static std::uint32_t Pack(int r, int gr, int b)
    {
        return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(gr) << 8) | static_cast<std::uint32_t>(b);
    }

    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    bool Assign(const TQDataObject* src) override;
    std::unique_ptr<TQROIL> NewSameClass(int pmaxX, int pmaxY) const override;
    void SetSize(int pmaxX, int pmaxY) override;
    void Resize(int newMaxX, int newMaxY, int interp) override;
    bool SaveToTextFile(const QString& fileName) const override;
    // l, g and, from a colour source, RGB32.
    void CopyPixel(const Base* src, int x, int y, int sx, int sy) override;
    // Reads the 32-bit pixels into RGB32 (top byte cleared) and the chosen grey channel into g;
    // reports the columns on progress index 3.
    void LoadFromBitmap(const QImage* pBMP, int channel) override;

    using TQROIU::MinMaxG;
    bool MinMaxG(unsigned char& min, unsigned char& max, bool all) const override { return MinMaxRGB(min, max, all); }
    void AddScalarG(double value, bool all) override;
    void SubScalarG(double value, bool all) override;
    // With a colour source: CentredDifference; with a grey source: the grey rule on g.
    void SubG(const Base* ptemp, bool all) override;

    // ---- colour access and statistics ------------------------------------------------------
    void SetRed(int x, int y, unsigned char v) { RGB32[x][y] = (RGB32[x][y] & 0x00FFFFu) | (std::uint32_t(v) << 16); }
    void SetGreen(int x, int y, unsigned char v) { RGB32[x][y] = (RGB32[x][y] & 0xFF00FFu) | (std::uint32_t(v) << 8); }
    void SetBlue(int x, int y, unsigned char v) { RGB32[x][y] = (RGB32[x][y] & 0xFFFF00u) | v; }
    // g = that channel, every pixel.
    void GFromRed();
    void GFromGreen();
    void GFromBlue();
    // Mean of each channel over the masked pixels (or all); false and (0, 0, 0) when none.
    bool MeanRGB(double& R, double& G, double& B, bool all) const;
    bool MinMaxRGB(unsigned char& min, unsigned char& max, bool all) const;
    bool MinMaxChannels(int& minR, int& maxR, int& minG, int& maxG, int& minB, int& maxB, bool all) const;
    void AverageWith(const TQROIRGB* ptemp, bool all);
    void CentredDifference(const TQROIRGB* ptemp, bool all);
    void SubtractWithOffset(const TQROIRGB* ptemp, int dR, int dG, int dB, bool all);

    // Converts every pixel's colour in place (kind 7: only the masked pixels); g and l stay.
    // Kinds: 0 CIE L*u*v*, 1 CIE L*a*b*, 2 fixed linear map, 3 CIE XYZ, 4 inversion,
    // 6 HSV (12-bit fixed point), 7 principal components. Other kinds change nothing and
    // return false. Exact rules in QLib/QColourSpace.h.
    bool ConvertColourSpace(int kind);

    // ---- bitmaps -----------------------------------------------------------------------------
    // maxX x maxY bitmap, 32 bits per pixel: the masked pixels' colours on black.
    QImage ToBitmap() const;
    // Like ToBitmap; the bitmap is not filled with a background first, so pixels outside the mask
    // are left as a new bitmap starts (black).
    QImage ToBitmapPlain() const;

    TQMatrix<std::uint32_t> RGB32;

protected:
    void ShiftMatrices(int dx, int dy, int newMaxX, int newMaxY) override;
    // f(x, y, colour word) for every pixel with l set (or every pixel), columns outer.
    template <class F>
    void ForEachColourPixel(bool all, F&& f)
    {
        ForEachPixel(all, [&](int x, int y) { f(x, y, RGB32[x][y]); });
    }

public:
    // ---- filters on the three colour bytes (QFilters.h); g is left alone -------------------
    bool FilterPercentile(int radius, double p, bool all) override;
    bool FilterPercentileSingle(int radius, double p, bool all) override;
    bool FilterMean(int radius, bool all) override;
    void FlattenBackground(int radius, bool useMean, bool all) override;
    // g and each colour byte through LUT.
    void ApplyLUT() override;
};
