#pragma once
// TQROID: ROI of double values (filter results, displacement fields, integral images).
// Drawing shows it as grey: with min and max of g under the mask (max raised by
// |max|*0.00001 + 1e-30 when the two are closer than 1e-30), each masked value becomes
// trunc((g - min)*255/(max - min)).
#include "QLib/QROITemplate.h"
#include "QLib/QROIU.h"

class TQROID : public TQROITemplate<double> {
public:
    using Base = TQROITemplate<double>;

    TQROID() = default;
    TQROID(const TQROID& src) = default;
    // g converted to double; l, X0, Y0, view and border state copied.
    explicit TQROID(const TQROIU& src);
    TQROID(int pmaxX, int pmaxY) : Base(pmaxX, pmaxY) {}
    TQROID(const TQROID* ptemp, int pX0, int pY0, int pmaxX, int pmaxY) : Base(ptemp, pX0, pY0, pmaxX, pmaxY) {}

    void DrawToBitmap(QImage* pBMP, double sx, double sy) override;
    bool Assign(const TQDataObject* src) override;
    std::unique_ptr<TQROIL> NewSameClass(int pmaxX, int pmaxY) const override;
    bool SaveToTextFile(const QString& fileName) const override;

    // The grey picture DrawToBitmap shows (same size, mask and origin).
    TQROIU ToGrey() const;

public:
    // ---- filters (QFilters.h) ----------------------------------------------------------------
    virtual void Gradient(bool all);
    virtual bool FilterMean(int radius, bool all);
};
