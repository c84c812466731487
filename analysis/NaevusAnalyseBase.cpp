/*
 * Holds the four aligned window ROIs of a search window or mole and draws them into the owner's
 * mole preview. SetWindow cuts fresh ROIs from the sources, while AdoptWindow takes over ROIs
 * already cut. Both then apply the same masking steps in the same order, so Grey and SkinGrey
 * depend only on the sources and the free mask. Contour and the two drawing methods only read the
 * ROIs, and the drawing methods draw only when the owner has a mole preview.
 */
#include "analysis/NaevusAnalyseBase.h"

#include "analysis/NaevusImage.h"

#include "QLib/QRegions.h"

TNaevusAnalyseBase::~TNaevusAnalyseBase() = default;

void TNaevusAnalyseBase::SetWindow(const TQROIRGB* colourSrc, const TQROIU* greySrc, const TQROIL* freeMask, int x,
                                   int y, int w, int h)
{
    Grey.reset();
    Free.reset();
    SkinGrey.reset();
    Colour.reset();
    const int ox = colourSrc->X0, oy = colourSrc->Y0;
    // The cut offsets are relative to colourSrc's origin; the loop below then gives all three ROIs
    // the window's full-image position (x, y).
    Colour = std::make_unique<TQROIRGB>(colourSrc, x - ox, y - oy, w, h);
    Free = std::make_unique<TQROIL>(freeMask, x - ox, y - oy, w, h);
    SkinGrey = std::make_unique<TQROIU>(greySrc, x - ox, y - oy, w, h);
    for (TQROIL* roi : {static_cast<TQROIL*>(Colour.get()), Free.get(), static_cast<TQROIL*>(SkinGrey.get())}) {
        roi->X0 = x;
        roi->Y0 = y;
    }
    Colour->AndL(Free.get());
    // Grey is copied only after the AND, so it carries Colour's reduced mask; copying earlier
    // would leave skin pixels in Grey.
    Grey = std::make_unique<TQROIU>(static_cast<const TQROIU&>(*Colour));
    SkinGrey->AndL(Free.get());
}

void TNaevusAnalyseBase::AdoptWindow(std::unique_ptr<TQROIRGB> colour, std::unique_ptr<TQROIU> skinGrey,
                                     std::unique_ptr<TQROIL> free)
{
    Colour = std::move(colour);
    SkinGrey = std::move(skinGrey);
    Free = std::move(free);
    Colour->AndL(Free.get());
    Grey = std::make_unique<TQROIU>(static_cast<const TQROIU&>(*Colour));
    SkinGrey->AndL(Free.get());
}

std::unique_ptr<TQEdge> TNaevusAnalyseBase::Contour(int x, int y) const
{
    auto edge = std::make_unique<TQEdge>();
    if (!Grey)
        return edge;
    // ExtractBorder places the points at the mask's origin; a copy of the mask carries the
    // wanted origin so Grey itself is never touched.
    TQROIL mask(static_cast<const TQROIL&>(*Grey));
    mask.X0 = x;
    mask.Y0 = y;
    ExtractBorder(mask, *edge);
    return edge;
}

void TNaevusAnalyseBase::DrawContour(std::uint32_t colour, int x, int y)
{
    if (!Owner || !Owner->HasNaevusPreview())
        return;
    std::unique_ptr<TQEdge> edge = Contour(x, y);
    edge->SetImage(Owner->NaevusPreview.get());
    edge->SetColor(colour);
    edge->DrawToImage(false);
}

void TNaevusAnalyseBase::DrawColour()
{
    if (!Owner || !Owner->HasNaevusPreview() || !Colour)
        return;
    // A copy is drawn with every mask bit set, because Colour's own mask must stay as it is: Grey
    // and the measurements depend on it.
    TQROIRGB copy(*Colour);
    copy.FillL(1);
    copy.X0 = 0;
    copy.Y0 = 0;
    copy.SetImage(Owner->NaevusPreview.get());
    copy.DrawToImage(false);
}
