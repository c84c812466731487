#pragma once
// The program's one quicksort: ascending by a key array, an index array permuted alongside.
//
// Its order of equal keys is part of the results (it decides which of two equally good moles
// or pairs comes first), so every sort of naevi and of matching costs goes through it:
//
//   sort(lo, hi): pivot = key[(lo + hi) / 2]; i = lo, j = hi;
//   repeat { while key[i] < pivot: i++; while key[j] > pivot: j--;
//            if i <= j: swap entries i and j (key and index together), i++, j-- } until i > j;
//   if lo < j: sort(lo, j); if i < hi: sort(i, hi).
//
// Not stable. NaN keys are not allowed (the scans could run past the ends).
#include <utility>

template <class Key, class Index>
void QuickSortByKey(Key* key, Index* index, int lo, int hi)
{
    // The larger half is handled by the loop, the smaller by recursion, so the stack stays
    // logarithmic even for sorted input; the order produced is that of the plain recursion.
    while (lo < hi) {
        const Key pivot = key[(lo + hi) / 2];
        int i = lo, j = hi;
        do {
            while (key[i] < pivot)
                ++i;
            while (key[j] > pivot)
                --j;
            if (i <= j) {
                std::swap(key[i], key[j]);
                std::swap(index[i], index[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j)
                QuickSortByKey(key, index, lo, j);
            lo = i;
        } else {
            if (i < hi)
                QuickSortByKey(key, index, i, hi);
            hi = j;
        }
    }
}
