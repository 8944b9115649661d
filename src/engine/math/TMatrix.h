#pragma once
// A 4x4 float matrix held as four row vectors, with its free functions.
// Placement matrices put the translation in row 3 (row vectors times the
// matrix); camera matrices put it in the fourth column (matrix times column).

#include "engine/math/TVector.h"

namespace Engine {
namespace Math {

class TMatrix {
public:
    // Explicit, so that neither a vector nor a scalar turns into a matrix
    // behind an operator: Vector * Vector and TMatrix * float must not compile.
    explicit TMatrix(const Vector& row0 = Vector(), const Vector& row1 = Vector(), const Vector& row2 = Vector(),
            const Vector& row3 = Vector())
        : rows{row0, row1, row2, row3} {}

    TMatrix(const TMatrix&) = default;
    TMatrix& operator=(const TMatrix&) = default;

    // Rows 0 to 3; any other index, negative ones included, gives row 3.
    const Vector& operator[](int index) const {
        return static_cast<unsigned>(index) < 4u ? rows[index] : rows[3];
    }

private:
    Vector rows[4];
};

// Component i is row i dotted with v: v is read as a column vector.
inline Vector VectorTransform(const Vector& v, const TMatrix& m) {
    return Vector(m[0] | v, m[1] | v, m[2] | v, m[3] | v);
}

inline TMatrix MatrixIdentity() {
    return TMatrix(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
}

inline TMatrix MatrixTranspose(const TMatrix& m) {
    return TMatrix(Vector(m[0].x, m[1].x, m[2].x, m[3].x), Vector(m[0].y, m[1].y, m[2].y, m[3].y),
                   Vector(m[0].z, m[1].z, m[2].z, m[3].z), Vector(m[0].w, m[1].w, m[2].w, m[3].w));
}

// For row-vector placement matrices, A * B applies A first, then B.
inline TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
    Vector rows[4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = a[r].x * b[0][c] + a[r].y * b[1][c] + a[r].z * b[2][c] + a[r].w * b[3][c];
        }
    }
    return TMatrix(rows[0], rows[1], rows[2], rows[3]);
}

inline TMatrix operator*(const TMatrix& a, const TMatrix& b) {
    return MatrixMultiply(a, b);
}

// Applies the transpose of a row-vector placement matrix.
inline Vector operator*(const TMatrix& m, const Vector& v) {
    return VectorTransform(v, m);
}

} // namespace Math
} // namespace Engine
