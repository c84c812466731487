#include "registration/Trafo.h"

#include "platform/core/Translate.h"
#include "registration/NRRoutines.h"

#include <cmath>

namespace {

// A triangle edge pair is usable when the two difference rows span a clearly non-flat
// parallelogram; comparing against the sum of squares keeps the test free of scale.
bool NotFlat(const NRMat<double>& m)
{
    const double det = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double sum = m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[1][0] * m[1][0] + m[1][1] * m[1][1];
    return std::fabs(det) > 0.05 * sum;
}

} // namespace

TTrafo::~TTrafo() = default;

void TTrafo::Reset()
{
    a11 = 1.0;
    a22 = 1.0;
    a12 = 0.0;
    a21 = 0.0;
    tx = 0.0;
    ty = 0.0;
}

QString TTrafo::SingularMessage()
{
    return _("Internal error #147: TTrafo::Fit, singular matrix.");
}

varnel::CoreResult TTrafo::Fit(double A0x, double A0y, double A1x, double A1y,
                 double B0x, double B0y, double B1x, double B1y,
                 double C0x, double C0y, double C1x, double C1y)
{
    NRMat<double> a(2, 2);
    a[0][0] = A0x - C0x;
    a[0][1] = A0y - C0y;
    a[1][0] = B0x - C0x;
    a[1][1] = B0y - C0y;

    NRMat<double> b(2, 2);
    b[0][0] = A1x - C1x;
    b[0][1] = A1y - C1y;
    b[1][0] = B1x - C1x;
    b[1][1] = B1y - C1y;

    if (NotFlat(b) && NotFlat(a)) {
        gaussj(a, b);
        a11 = b[0][0];
        a12 = b[1][0];
        a21 = b[0][1];
        a22 = b[1][1];
        tx = C1x - a11 * C0x - a12 * C0y;
        ty = C1y - a21 * C0x - a22 * C0y;
        return {};
    }
    return varnel::CoreResult::Failed(SingularMessage());
}
