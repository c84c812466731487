/*
 * Implements the owning mole lists and the image's bookkeeping around detection. A TNaevi owns its
 * moles through unique_ptr, so MoveFrom, Take and Delete hand over or end that ownership. The
 * image's loops that move moles run from the last index down, so an erase never shifts a mole not
 * yet visited. Sorting fills a key vector, sorts an index array with the shared quicksort and
 * rebuilds Items in reverse key order. FinishDetection chains these steps: accept all, drop
 * overlaps, sort by odds, then apply the threshold.
 */
#include "analysis/NaevusImage.h"

#include "analysis/QuickSort.h"

#include <algorithm>
#include <numeric>

// ---- TNaevi --------------------------------------------------------------------------------

void TNaevi::MoveFrom(TNaevi& src, int i)
{
    Add(src.Take(i));
}

// i must lie in 0 .. Count()-1; the erase shifts every later item down by one, which is why
// callers removing several items walk from the end.
std::unique_ptr<TNaevus> TNaevi::Take(int i)
{
    auto it = Items.begin() + i;
    std::unique_ptr<TNaevus> naevus = std::move(*it);
    Items.erase(it);
    return naevus;
}

void TNaevi::Delete(int i)
{
    Take(i).reset();
}

// A negative `from` counts as 0. Moles without a colour raster are skipped, and only non-zero
// pixels of a mole's raster write the mask, so the rest of its bounding box leaves the mask as it
// was.
void TNaevi::MarkTaken(TQROIL& mask, unsigned char value, int from) const
{
    for (int i = std::max(from, 0); i < Count(); ++i) {
        const TQROIRGB* c = Get(i)->Colour.get();
        if (!c)
            continue;
        QLibForEachOverlap(mask, *c, [&](int x, int y, int sx, int sy) {
            if (c->l[sx][sy] != 0)
                mask.l[x][y] = value;
        });
    }
}

// key[k] belongs to item k, and after the quicksort index[k] names the item with the k-th smallest
// key. Walking k downwards gives descending key order: keys {2.0, 0.5, 3.1} give index {1, 0, 2}
// and the new order 2, 0, 1.
void TNaevi::SortReversed(std::vector<double> key)
{
    const int n = Count();
    // Zero or one item is already in order; the early return also keeps the upper bound n - 1 from
    // being -1.
    if (n < 2)
        return;
    std::vector<int> index(static_cast<std::size_t>(n));
    std::iota(index.begin(), index.end(), 0);
    QuickSortByKey(key.data(), index.data(), 0, n - 1);
    std::vector<std::unique_ptr<TNaevus>> sorted;
    sorted.reserve(Items.size());
    for (int k = n - 1; k >= 0; --k)
        sorted.push_back(std::move(Items[static_cast<std::size_t>(index[static_cast<std::size_t>(k)])]));
    Items = std::move(sorted);
}

void TNaevi::SortByFindScore()
{
    std::vector<double> key;
    for (const auto& n : Items)
        key.push_back(n->ScoreNaevusFind);
    SortReversed(std::move(key));
}

void TNaevi::SortByScore()
{
    // Ascending by Score after the reversal: the quicksort runs on the negated scores.
    std::vector<double> key;
    for (const auto& n : Items)
        key.push_back(-n->Score);
    SortReversed(std::move(key));
}

// After SortByScore the lowest Score comes first, so each mole is tested against every kept mole
// before it. i advances only when nothing overlaps, because Delete(i) moves the next mole into
// slot i.
void TNaevi::RemoveOverlapping()
{
    SortByScore();
    int i = 1;
    while (i < Count()) {
        bool overlaps = false;
        for (int j = 0; j < i && !overlaps; ++j)
            overlaps = Get(i)->Overlaps(Get(j));
        if (overlaps)
            Delete(i);
        else
            ++i;
    }
}

// MatchPoint and Translation are dereferenced, so every mole in the list must have both.
void TNaevi::ResetMatchData()
{
    for (const auto& n : Items) {
        n->tempint = 0;
        n->Partner = nullptr;
        n->MatchPoint->x = n->MatchPoint->y = 0.0;
        n->Translation->x = n->Translation->y = 0.0;
    }
}

// ---- TNaevusImage: model -------------------------------------------------------------------

TNaevusImage::TNaevusImage(const QString& name)
    : Name(name), Preview(std::make_unique<TQImage>()), NaevusPreview(std::make_unique<TQImage>())
{
}

// Only a back link that points to this image is cleared, so a partner already paired with another
// image keeps its link. The catch keeps any exception from leaving the destructor.
TNaevusImage::~TNaevusImage()
{
    try {
        if (Partner && Partner->Partner == this)
            Partner->Partner = nullptr;
        Partner = nullptr;
        Naevi.reset();
        NaeviDeselected.reset();
    } catch (...) {
    }
}

bool TNaevusImage::LoadImage(const QImage* bitmap, TNaevusCanvas* graph, TQImageControl* previewPicture,
                             TQImageControl* naevusPreviewPicture, TQProgressBar* progressBar)
{
    Graph = graph;
    ProgressBar = progressBar;
    // A preview is bound only when a control is given, and it takes the parent's colour as
    // background only when one is returned.
    auto bind = [](TQImage& image, TQImageControl* control) {
        if (!control)
            return;
        image.SetControl(control);
        if (const auto colour = control->ParentColor())
            image.BackgroundColor = *colour;
        image.Clear();
    };
    bind(*Preview, previewPicture);
    bind(*NaevusPreview, naevusPreviewPicture);
    if (ProgressBar)
        ProgressBar->SetPosition(0);
    if (!bitmap)
        return false;

    // Progress slot 3 shows this image's bar for the load and gets its previous bar back
    // afterwards.
    TQProgressBar* previous = QStatus.ProgressBar(3);
    QStatus.SetProgressBar(3, ProgressBar);
    if (HasPreview())
        Preview->ClearBitmap();
    ImageAsLoaded.reset();
    Image = std::make_unique<TQROIRGB>();
    Image->LoadFromBitmap(bitmap, 0);
    Image->X0 = Image->Y0 = 0;
    if (HasPreview()) {
        Image->SetImage(Preview.get());
        Image->DrawToImage(false);
        // Reset paints PictureBackup2 back over the preview.
        PictureBackup1 = *Preview->Bitmap();
        PictureBackup2 = *Preview->Bitmap();
    }
    ImageAsLoaded = std::make_unique<TQROIRGB>(*Image);
    QStatus.SetProgressBar(3, previous);
    return true;
}

void TNaevusImage::ShiftIDs(int by)
{
    for (TNaevi* list : {Naevi.get(), NaeviDeselected.get()})
        if (list)
            for (int i = 0; i < list->Count(); ++i)
                list->Get(i)->ID += by;
}

// The fresh lists replace the old ones, destroying every mole they owned.
void TNaevusImage::Reset()
{
    Partner = nullptr;
    Naevi = std::make_unique<TNaevi>(this);
    NaeviDeselected = std::make_unique<TNaevi>(this);
    FreeMask.reset();
    if (HasPreview()) {
        Preview->UpdateScale();
        if (!PictureBackup2.isNull())
            *Preview->Bitmap() = PictureBackup2;
        Preview->Repaint();
    }
    if (HasNaevusPreview()) {
        NaevusPreview->Clear();
        NaevusPreview->Repaint();
    }
}

void TNaevusImage::ReleasePreviews()
{
    if (Image)
        Image->SetImage(nullptr);
    if (ImageAsLoaded)
        ImageAsLoaded->SetImage(nullptr);
    Preview.reset();
    NaevusPreview.reset();
}

// The value is stored even when it is not positive; the result only says whether it is usable.
bool TNaevusImage::SetPixelsPerMM(double ppmm)
{
    FPpMM = ppmm;
    return ppmm > 0;
}

void TNaevusImage::DrawMarkers(std::uint32_t colour, int radius)
{
    for (int i = 0; i < Count(); ++i)
        Get(i)->DrawMarker(colour, radius);
    if (HasPreview())
        Preview->Repaint();
}

// Both passes walk downwards so that MoveFrom's erase skips nothing. The test is strict: with
// limit 1.5 an unpaired mole scoring 1.2 is deselected, while one scoring 1.5 stays. Moles moved
// by the first pass fail the second test and stay where they went.
void TNaevusImage::ApplyFindThreshold(double limit, bool keepPaired)
{
    if (!Naevi || !NaeviDeselected)
        return;
    for (int i = Naevi->Count() - 1; i >= 0; --i) {
        TNaevus* n = Naevi->Get(i);
        if (n->ScoreNaevusFind < limit && !(keepPaired && n->Partner)) {
            n->Accepted = false;
            NaeviDeselected->MoveFrom(*Naevi, i);
        }
    }
    for (int i = NaeviDeselected->Count() - 1; i >= 0; --i) {
        TNaevus* n = NaeviDeselected->Get(i);
        if (n->ScoreNaevusFind >= limit || (keepPaired && n->Partner)) {
            n->Accepted = true;
            Naevi->MoveFrom(*NaeviDeselected, i);
        }
    }
}

void TNaevusImage::SyncListsWithFlags()
{
    if (!Naevi || !NaeviDeselected)
        return;
    for (int i = Naevi->Count() - 1; i >= 0; --i)
        if (!Naevi->Get(i)->Accepted)
            NaeviDeselected->MoveFrom(*Naevi, i);
    for (int i = NaeviDeselected->Count() - 1; i >= 0; --i)
        if (NaeviDeselected->Get(i)->Accepted)
            Naevi->MoveFrom(*NaeviDeselected, i);
}

void TNaevusImage::AcceptAll()
{
    if (!Naevi || !NaeviDeselected)
        return;
    // Moles arrive at the end of Naevi in the reverse of their deselected order.
    for (int i = NaeviDeselected->Count() - 1; i >= 0; --i) {
        NaeviDeselected->Get(i)->Accepted = true;
        Naevi->MoveFrom(*NaeviDeselected, i);
    }
}

void TNaevusImage::DeleteDeselectedMarkers()
{
    if (!NaeviDeselected)
        return;
    // A marker is taken off the canvas only when a canvas is attached, but the pointer is cleared
    // either way.
    for (const auto& n : NaeviDeselected->Items) {
        if (!n->Marker)
            continue;
        if (Graph)
            Graph->RemoveMarker(n->Marker);
        n->Marker = nullptr;
    }
}

void TNaevusImage::DetachCanvas()
{
    for (TNaevi* list : {Naevi.get(), NaeviDeselected.get()}) {
        if (!list)
            continue;
        for (const auto& n : list->Items) {
            if (n->Marker && Graph)
                Graph->RemoveMarker(n->Marker);
            n->Marker = nullptr;
        }
    }
    Graph = nullptr;
}

void TNaevusImage::ResetMatches()
{
    if (Naevi)
        Naevi->ResetMatchData();
    if (NaeviDeselected)
        NaeviDeselected->ResetMatchData();
}

// The deselected moles are merged first so that overlaps are removed across both lists. The
// threshold then splits the moles again and keeps paired ones accepted.
void TNaevusImage::FinishDetection()
{
    AcceptAll();
    Naevi->RemoveOverlapping();
    AcceptAll();
    Naevi->SortByFindScore();
    ApplyFindThreshold(AcceptanceThreshold, true);
}
