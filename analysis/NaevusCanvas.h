#pragma once
// What the mole detection needs of the results canvas: circle markers around the moles.
//
// The results page implements this with its picture graph; a headless run passes no canvas and
// nothing is drawn. A marker is known to the analysis only by its handle, which the canvas
// creates and owns; the handle stays valid until RemoveMarker or until the canvas goes away.
// The canvas must outlive every TNaevusImage that draws on it (a naevus removes its own marker
// when it is destroyed).
#include <QRect>
#include <cstdint>

class TNaevus;

// Opaque: only the canvas implementation knows what a marker is. Implementations hand out
// pointers to their own marker objects cast to TNaevusMarker* and cast them back; the type is
// never defined.
struct TNaevusMarker;

class TNaevusCanvas {
public:
    virtual ~TNaevusCanvas() = default;

    // A new unfilled circle with the given bounds (left, top, right, bottom in picture pixels
    // of the analysis image, QRect(QPoint(l, t), QPoint(r, b))), pen width penWidth; `naevus`
    // is the marker's data, reported back when the person clicks it.
    virtual TNaevusMarker* AddCircleMarker(const QRect& bounds, int penWidth, TNaevus* naevus) = 0;
    virtual void RemoveMarker(TNaevusMarker* marker) = 0;
    // Pen colour, a platform colour value 0x00BBGGRR.
    virtual void SetMarkerColour(TNaevusMarker* marker, std::uint32_t colour) = 0;
    virtual void SetMarkerPenWidth(TNaevusMarker* marker, int width) = 0;
    // Shown or hidden; blinking is this switched by the page's timer.
    virtual void SetMarkerVisible(TNaevusMarker* marker, bool visible) = 0;
};
