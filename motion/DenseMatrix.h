#pragma once
// Small dense matrix of doubles, size fixed at construction, zeroed.
// Row-major storage; the kinematics only needs access, assignment, product
// and row/column reads.
#include <cstddef>
#include <vector>

class DenseMatrix
{
public:
    DenseMatrix(int rows, int cols)
        : m_rows(rows)
        , m_cols(cols)
        , m_data(static_cast<std::size_t>(rows * cols))
    {}

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    double &operator()(int r, int c) { return m_data[std::size_t(r * m_cols + c)]; }
    double operator()(int r, int c) const { return m_data[std::size_t(r * m_cols + c)]; }

    // Callers never multiply mismatched sizes; the inner size is this's columns.
    DenseMatrix operator*(const DenseMatrix &o) const;
    std::vector<double> Row(int r) const;
    std::vector<double> Column(int c) const;

private:
    int m_rows;
    int m_cols;
    std::vector<double> m_data;
};
