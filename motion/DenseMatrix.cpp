#include "motion/DenseMatrix.h"

DenseMatrix DenseMatrix::operator*(const DenseMatrix &o) const
{
    DenseMatrix r(m_rows, o.m_cols);
    // The sums run over k in order from 0, so a product is the same to the
    // last bit however the sizes are held.
    for (int i = 0; i < m_rows; ++i)
        for (int k = 0; k < m_cols; ++k) {
            const double a = (*this)(i, k);
            for (int j = 0; j < o.m_cols; ++j)
                r(i, j) += a * o(k, j);
        }
    return r;
}

std::array<double, DenseMatrix::kMaxSize> DenseMatrix::Row(int r) const
{
    std::array<double, kMaxSize> v{};
    for (int j = 0; j < m_cols; ++j)
        v[std::size_t(j)] = (*this)(r, j);
    return v;
}

std::array<double, DenseMatrix::kMaxSize> DenseMatrix::Column(int c) const
{
    std::array<double, kMaxSize> v{};
    for (int i = 0; i < m_rows; ++i)
        v[std::size_t(i)] = (*this)(i, c);
    return v;
}
