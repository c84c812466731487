#pragma once
// Small synthetic analysis pictures: plain skin with mild noise and soft dark discs, so a test
// knows exactly which moles there are.
#include <QImage>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace varnel::test {

struct Disc {
    QPointF centre;
    double radius;      // pixels
    double contrast;    // grey levels darker than the skin at the centre
};

inline QImage SkinWithDiscs(QSize size, const std::vector<Disc>& discs, std::uint32_t seed)
{
    QImage img(size, QImage::Format_RGB888);
    std::uint32_t state = seed * 2654435761u + 1;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return int((state >> 24) % 7) - 3;
    };
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            double dark = 0;
            for (const Disc& d : discs) {
                const double r = std::hypot(x - d.centre.x(), y - d.centre.y());
                // A soft edge two pixels wide.
                const double inside = std::clamp((d.radius - r) / 2.0 + 0.5, 0.0, 1.0);
                dark = std::max(dark, inside * d.contrast);
            }
            const int n = noise();
            line[3 * x + 0] = uchar(std::clamp(int(205 - dark) + n, 0, 255));
            line[3 * x + 1] = uchar(std::clamp(int(165 - dark * 1.1) + n, 0, 255));
            line[3 * x + 2] = uchar(std::clamp(int(145 - dark * 1.1) + n, 0, 255));
        }
    }
    return img;
}

} // namespace varnel::test

namespace varnel::test {

// Four moles before and after: the follow-up is shifted by (3, 2) pixels; A and C are unchanged,
// B grew from 3 to 5.6 mm (at 10 px per mm), D is gone, E is new.
inline const std::vector<Disc>& KnownChangesBaseline()
{
    static const std::vector<Disc> discs{{{100, 100}, 20, 70}, {{300, 120}, 15, 70}, {{480, 300}, 18, 70}, {{150, 300}, 15, 70}};
    return discs;
}
inline const std::vector<Disc>& KnownChangesFollowup()
{
    static const std::vector<Disc> discs{{{103, 102}, 20, 70}, {{303, 122}, 28, 70}, {{483, 302}, 18, 70}, {{403, 202}, 16, 70}};
    return discs;
}

} // namespace varnel::test
