#pragma once
// Small dense containers of the numerical routines and their error routine.
//
// NRVec<T>: n elements, indices 0 .. n-1.
// NRMat<T>: rows x columns; m[i][j] is row i, column j. All elements lie in one contiguous
//   block, row after row; the row table points into it. Construction with a size leaves the
//   elements uninitialised (as the routines overwrite them anyway); the constructors taking
//   a value fill every element with it. Copies are deep and keep the dimensions.
//   Indices are not checked.
//
// nrerror(text) throws NRError whose message is "Internal error NR: " followed by text.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

class NRError : public std::runtime_error {
public:
    explicit NRError(const std::string& text) : std::runtime_error("Internal error NR: " + text) {}
};

[[noreturn]] inline void nrerror(const std::string& text)
{
    throw NRError(text);
}

template <class T>
class NRVec {
public:
    NRVec() = default;
    explicit NRVec(int n) : nn_(checked(n)), v_(std::make_unique_for_overwrite<T[]>(nn_)) {}
    NRVec(const T& value, int n) : NRVec(n) { std::fill_n(v_.get(), nn_, value); }
    NRVec(const NRVec& other) : NRVec(other.nn_) { std::copy_n(other.v_.get(), nn_, v_.get()); }
    NRVec(NRVec&& other) noexcept
        : nn_(std::exchange(other.nn_, 0)), v_(std::move(other.v_))
    {
    }
    NRVec& operator=(const NRVec& other)
    {
        if (this != &other) {
            NRVec copy(other);
            swap(copy);
        }
        return *this;
    }
    NRVec& operator=(NRVec&& other) noexcept
    {
        NRVec moved(std::move(other));
        swap(moved);
        return *this;
    }

    T& operator[](int i) { return v_[i]; }
    const T& operator[](int i) const { return v_[i]; }
    int size() const { return nn_; }

    void swap(NRVec& other) noexcept
    {
        std::swap(nn_, other.nn_);
        std::swap(v_, other.v_);
    }

private:
    static int checked(int n)
    {
        if (n < 0)
            nrerror("NRVec: negative size");
        return n;
    }

    int nn_ = 0;
    std::unique_ptr<T[]> v_;
};

template <class T>
class NRMat {
public:
    NRMat() = default;
    NRMat(int rows, int cols)
        : nn_(checked(rows, cols)),
          mm_(cols),
          block_(std::make_unique_for_overwrite<T[]>(std::size_t(rows) * std::size_t(cols))),
          rows_(std::make_unique<T*[]>(std::size_t(rows)))
    {
        for (int i = 0; i < nn_; ++i)
            rows_[i] = block_.get() + std::size_t(i) * std::size_t(mm_);
    }
    NRMat(const T& value, int rows, int cols) : NRMat(rows, cols)
    {
        std::fill_n(block_.get(), count(), value);
    }
    NRMat(const NRMat& other) : NRMat(other.nn_, other.mm_)
    {
        std::copy_n(other.block_.get(), count(), block_.get());
    }
    NRMat(NRMat&& other) noexcept
        : nn_(std::exchange(other.nn_, 0)),
          mm_(std::exchange(other.mm_, 0)),
          block_(std::move(other.block_)),
          rows_(std::move(other.rows_))
    {
    }
    NRMat& operator=(const NRMat& other)
    {
        if (this != &other) {
            NRMat copy(other);
            swap(copy);
        }
        return *this;
    }
    NRMat& operator=(NRMat&& other) noexcept
    {
        NRMat moved(std::move(other));
        swap(moved);
        return *this;
    }

    T* operator[](int i) { return rows_[i]; }
    const T* operator[](int i) const { return rows_[i]; }
    int nrows() const { return nn_; }
    int ncols() const { return mm_; }

    void swap(NRMat& other) noexcept
    {
        std::swap(nn_, other.nn_);
        std::swap(mm_, other.mm_);
        std::swap(block_, other.block_);
        std::swap(rows_, other.rows_);
    }

private:
    static int checked(int rows, int cols)
    {
        if (rows < 0 || cols < 0)
            nrerror("NRMat: negative size");
        return rows;
    }
    std::size_t count() const { return std::size_t(nn_) * std::size_t(mm_); }

    int nn_ = 0;
    int mm_ = 0;
    std::unique_ptr<T[]> block_;
    std::unique_ptr<T*[]> rows_;
};
