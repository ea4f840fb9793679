#include "motion/DenseMatrix.h"

DenseMatrix DenseMatrix::operator*(const DenseMatrix &o) const
{
    DenseMatrix r(m_rows, o.m_cols);
    for (int i = 0; i < m_rows; ++i)
        for (int k = 0; k < m_cols; ++k) {
            const double a = (*this)(i, k);
            for (int j = 0; j < o.m_cols; ++j)
                r(i, j) += a * o(k, j);
        }
    return r;
}

std::vector<double> DenseMatrix::Row(int r) const
{
    return std::vector<double>(m_data.begin() + r * m_cols, m_data.begin() + (r + 1) * m_cols);
}

std::vector<double> DenseMatrix::Column(int c) const
{
    std::vector<double> v(static_cast<std::size_t>(m_rows));
    for (int i = 0; i < m_rows; ++i)
        v[std::size_t(i)] = (*this)(i, c);
    return v;
}
