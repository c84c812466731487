#pragma once
// TQROIU: 8-bit grey ROI.
//
// Byte rules (results always 0..255):
//  - NegateG: g = 255 - g.
//  - SubG: g = ((g - src.g) / 2 + 128) mod 256, the division truncating toward zero
//    (10 - 200 gives 33, 200 - 10 gives 223).
//  - AddG: this ROI is first stretched onto 0..127 (StretchG), src's values are taken
//    stretched the same way (src itself is not changed), then added.
//  - MulG: g*src.g mapped linearly so that min*srcMin goes to 0 and max*srcMax to 255,
//    (p - pmin)*255 div (pmax - pmin); false and nothing changed when pmin == pmax.
//  - MulScalarG(m), m > 0 asserted: trunc(m*g) mapped so trunc(m*min) -> 0, trunc(m*max) -> 255.
//  - AddScalarG / SubScalarG: trunc(g +/- value) clamped to 0..255.
//  - StretchG: trunc((g - min)*(newMax - newMin)/(max - min) + newMin).
// LUT: a grey-level table, all 0 in a new object, never copied by copies or Assign.
#include "QLib/QROITemplate.h"

#include <array>

class TQROID;

class TQROIU : public TQROITemplate<unsigned char> {
public:
    using Base = TQROITemplate<unsigned char>;

    TQROIU() = default;
    // Copies the grey part of any grey ROI (also of a colour ROI); LUT starts at 0.
    TQROIU(const TQROIU& src) : Base(src) {}
    TQROIU(int pmaxX, int pmaxY) : Base(pmaxX, pmaxY) {}
    TQROIU(const TQROIU* ptemp, int pX0, int pY0, int pmaxX, int pmaxY) : Base(ptemp, pX0, pY0, pmaxX, pmaxY) {}

    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    bool Assign(const TQDataObject* src) override;
    std::unique_ptr<TQROIL> NewSameClass(int pmaxX, int pmaxY) const override;
    bool SaveToTextFile(const QString& fileName) const override;

    void NegateG(bool all) override;
    void SubG(const Base* ptemp, bool all) override;
    void AddG(const Base* ptemp, bool all) override;
    bool MulG(const Base* ptemp, bool all) override;
    bool MulScalarG(double mult, bool all) override;
    void AddScalarG(double value, bool all) override;
    void SubScalarG(double value, bool all) override;

    std::array<unsigned char, 256> LUT{};

protected:
    // Byte value of trunc(v) limited to 0..255.
    static unsigned char ClampByte(double v)
    {
        const double t = std::trunc(v);
        return static_cast<unsigned char>(t < 0.0 ? 0.0 : (t > 255.0 ? 255.0 : t));
    }

public:
    // ---- filters and grey-level statistics (QFilters.h states the numbers) ------------------
    virtual void Gradient(bool all);
    virtual bool FilterPercentile(int radius, double p, bool all);
    virtual bool FilterPercentileSingle(int radius, double p, bool all);
    virtual bool FilterMedian(int radius, bool all) { return FilterPercentile(radius, 0.5, all); }
    virtual bool FilterMinimum(int radius, bool all) { return FilterPercentile(radius, 0.0, all); }
    virtual bool FilterMaximum(int radius, bool all) { return FilterPercentile(radius, 1.0, all); }
    virtual bool FilterMean(int radius, bool all);
    virtual void SubtractWithOffsetG(const TQROIU* other, int offset, bool all);
    virtual void FlattenBackground(int radius, bool useMean, bool all);
    virtual void ApplyLUT();
    virtual void EqualizeHistogram(bool all);
    std::array<int, 256> Histogram(bool all) const;
    bool MeanG(double& mean, bool all) const;
    bool MeanStdDevG(double& mean, double& sd, bool all) const;
    int Percentile(double p, bool all) const;
    int Median(bool all) const { return Percentile(0.5, all); }
    std::unique_ptr<TQROID> IntegralImage() const;
    bool BoxSum(const TQROID* integral, int x0, int y0, int w, int h, double& sum) const;
};
