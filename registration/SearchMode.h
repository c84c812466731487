#pragma once
// How the displacement field searches each cell (registration/Displacement.h).
//
// Exhaustive: every position of the window scored on the 8-bit pictures, as OpenCV's
// matchTemplate does. CoarseToFine: both pictures averaged over blocks of f x f pixels
// (CoarseFactor), the whole window searched there, then at full size only the positions within
// f + 1 pixels of the best coarse maxima (CoarsePeaks), on the template and window with their
// means per channel taken off in floating point; the best of those, with ties rejected as in
// the exhaustive search. It finds the same cells to within a pixel where the exhaustive search
// is itself unsure, at a small part of the cost.
enum class TSearchMode { Exhaustive, CoarseToFine };
