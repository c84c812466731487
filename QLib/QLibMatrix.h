#pragma once
// Pixel matrix of an ROI: indexed m[x][y] (x the column, y the row).
//
// Storage contract:
//  - one contiguous block of maxX*maxY elements, column-major: column x starts at element
//    x*maxY, so each column's maxY values are contiguous;
//  - one array of maxX column pointers into that block;
//  - copying copies the whole block in one move; clearing/filling runs over the block as one array;
//  - creating a matrix of more than 9999 elements that cannot be allocated throws
//    std::runtime_error with MatrixAllocationError; smaller failed allocations propagate as
//    std::bad_alloc unchanged. A negative side cannot be allocated and throws the same error.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#if defined(__linux__)
#include <sys/mman.h>
#endif

inline constexpr const char* MatrixAllocationError =
    "QLib: Can not create matrix with new - CreateMatrix(T**& m, long maxX, long maxY)";

template <class T>
class TQMatrix {
    static_assert(std::is_trivially_copyable_v<T>, "matrix elements are copied as raw memory");

public:
    TQMatrix() = default;
    TQMatrix(long maxX, long maxY) { Create(maxX, maxY); }
    TQMatrix(const TQMatrix& other) { CopyFrom(other); }
    TQMatrix& operator=(const TQMatrix& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    TQMatrix(TQMatrix&&) noexcept = default;
    TQMatrix& operator=(TQMatrix&&) noexcept = default;

    // Allocates a maxX x maxY matrix (contents undefined), replacing any previous one.
    void Create(long maxX, long maxY)
    {
        Free();
        const bool guarded = maxX < 0 || maxY < 0 || (maxX > 0 && maxY > 9999 / maxX);
        try {
            if (maxX < 0 || maxY < 0)
                throw std::bad_alloc();
            const auto cols = static_cast<std::size_t>(maxX);
            const auto rows = static_cast<std::size_t>(maxY);
            if (rows != 0 && cols > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(T) / rows)
                throw std::bad_alloc();
            const std::size_t count = cols * rows;
            auto block = std::make_unique_for_overwrite<T[]>(count);
            AdviseHugePages(block.get(), count * sizeof(T));
            auto columns = std::make_unique_for_overwrite<T*[]>(cols);
            for (std::size_t x = 0; x < cols; ++x)
                columns[x] = block.get() + x * rows;
            fBlock = std::move(block);
            fColumns = std::move(columns);
            fMaxX = maxX;
            fMaxY = maxY;
        } catch (const std::bad_alloc&) {
            if (!guarded)
                throw;
            throw std::runtime_error(MatrixAllocationError);
        }
    }

    // Releases the block and the column pointers; the matrix is then null.
    void Free() noexcept
    {
        fColumns.reset();
        fBlock.reset();
        fMaxX = fMaxY = 0;
    }

    // Takes the other's shape and copies its whole block.
    void CopyFrom(const TQMatrix& other)
    {
        if (!other.fBlock) {
            Free();
            return;
        }
        if (!fBlock || fMaxX != other.fMaxX || fMaxY != other.fMaxY)
            Create(other.fMaxX, other.fMaxY);
        std::memcpy(fBlock.get(), other.fBlock.get(), Count() * sizeof(T));
    }

    void Fill(T value) { std::fill_n(fBlock.get(), Count(), value); }

    T* operator[](long x) { return fColumns[x]; }
    const T* operator[](long x) const { return fColumns[x]; }

    T* Data() { return fBlock.get(); }
    const T* Data() const { return fBlock.get(); }
    T** Columns() { return fColumns.get(); }
    std::size_t Count() const { return static_cast<std::size_t>(fMaxX) * static_cast<std::size_t>(fMaxY); }
    long MaxX() const { return fMaxX; }
    long MaxY() const { return fMaxY; }

    explicit operator bool() const { return fBlock != nullptr; }
    // Lets preconditions read naturally: "l != 0".
    friend bool operator==(const TQMatrix& m, std::nullptr_t) { return m.fBlock == nullptr; }

private:
    // A photograph's block is first touched page by page; on 2 MB pages that is 512 times fewer
    // page faults and TLB misses for the column-wise writes. Only the 2 MB-aligned interior of a
    // large block can be backed so; the kernel may ignore the hint.
    static void AdviseHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t bytes)
    {
#if defined(__linux__)
        constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
        if (bytes < 4 * Huge)
            return;
        const auto begin = (reinterpret_cast<std::uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(Huge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    }

    std::unique_ptr<T[]> fBlock;
    std::unique_ptr<T*[]> fColumns;
    long fMaxX = 0;
    long fMaxY = 0;
};
