#pragma once
// Small dense matrix of doubles, at most 4x4, size fixed at construction,
// zeroed. Row-major storage held in the object itself: the kinematics builds
// many of these per call and must not allocate.
// The kinematics only needs access, assignment, product and row/column reads.
#include <array>
#include <cstddef>

class DenseMatrix
{
public:
    static constexpr int kMaxSize = 4;

    // Sizes above kMaxSize are clamped to it.
    DenseMatrix(int rows, int cols)
        : m_rows(rows < kMaxSize ? rows : kMaxSize)
        , m_cols(cols < kMaxSize ? cols : kMaxSize)
    {}

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    double &operator()(int r, int c) { return m_data[std::size_t(r * kMaxSize + c)]; }
    double operator()(int r, int c) const { return m_data[std::size_t(r * kMaxSize + c)]; }

    // Callers never multiply mismatched sizes; the inner size is this's columns.
    DenseMatrix operator*(const DenseMatrix &o) const;
    // Only the first Cols() (Rows()) entries are meaningful; the rest are 0.
    std::array<double, kMaxSize> Row(int r) const;
    std::array<double, kMaxSize> Column(int c) const;

private:
    int m_rows;
    int m_cols;
    std::array<double, kMaxSize * kMaxSize> m_data{};
};
