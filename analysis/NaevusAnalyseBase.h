#pragma once
// An image window of one analysed photograph as four aligned ROIs: the common part of a search
// window (TNaeviROI) and of a mole (TNaevus).
//
// All four ROIs share one rectangle and carry full-image coordinates in X0, Y0:
//  - Colour: the colour pixels of the window, mask = source mask AND Free;
//  - Grey: the grey channel of Colour with Colour's mask (grey = mean of the three channels);
//  - Free: the window's part of the free mask passed to SetWindow;
//  - SkinGrey: the grey values of the window taken from the second source, mask = that
//    source's mask AND Free.
#include "QLib/QListTemplate.h"
#include "QLib/QROIRGB.h"
#include "QLib/QROIU.h"

#include <cstdint>
#include <memory>

class TNaevusImage;

class TNaevusAnalyseBase {
public:
    explicit TNaevusAnalyseBase(TNaevusImage* owner) : Owner(owner) {}
    TNaevusAnalyseBase(const TNaevusAnalyseBase&) = delete;
    TNaevusAnalyseBase& operator=(const TNaevusAnalyseBase&) = delete;
    virtual ~TNaevusAnalyseBase();

    // Cuts the window at image position (x, y), size w x h, out of the three sources. They
    // share one origin (colourSrc's); the window must lie inside them.
    void SetWindow(const TQROIRGB* colourSrc, const TQROIU* greySrc, const TQROIL* freeMask, int x, int y, int w,
                   int h);

    // SetWindow for sources that are already the window (same rectangle and origin), taken over
    // instead of copied: Colour.l &= Free.l, Grey = Colour's grey, SkinGrey.l &= Free.l.
    void AdoptWindow(std::unique_ptr<TQROIRGB> colour, std::unique_ptr<TQROIU> skinGrey, std::unique_ptr<TQROIL> free);

    // The border points of Grey's mask as if Grey's origin were (x, y): Contour(0, 0) gives
    // window coordinates.
    std::unique_ptr<TQEdge> Contour(int x, int y) const;
    // Draws the contour (at origin x, y) into the owner's mole preview, without clearing; nothing
    // when the owner has no preview.
    void DrawContour(std::uint32_t colour, int x, int y);
    // Draws the window's colours (every pixel, origin 0, 0) into the owner's mole preview.
    void DrawColour();

    TNaevusImage* Owner = nullptr;
    std::unique_ptr<TQROIU> Grey;
    std::unique_ptr<TQROIL> Free;
    std::unique_ptr<TQROIU> SkinGrey;
    std::unique_ptr<TQROIRGB> Colour;
};
