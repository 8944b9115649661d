#include "engine/math/TMatrix.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <utility>

namespace {

// Whether a * b compiles for the operand types A and B.
template <typename A, typename B, typename = void>
struct HasProduct : std::false_type {};
template <typename A, typename B>
struct HasProduct<A, B, std::void_t<decltype(std::declval<A>() * std::declval<B>())>> : std::true_type {};

using Engine::Math::TMatrix;
using Engine::Math::Vector;

// No component-wise product of two vectors, and no scalar turns into a matrix
// or a vector behind an operator.
static_assert(!HasProduct<Vector, Vector>::value, "Vector * Vector must not compile");
static_assert(!HasProduct<TMatrix, float>::value, "TMatrix * float must not compile");
static_assert(!HasProduct<TMatrix, double>::value, "TMatrix * double must not compile");
static_assert(!HasProduct<float, TMatrix>::value, "float * TMatrix must not compile");
static_assert(!std::is_convertible<Vector, TMatrix>::value, "a vector is no matrix");
static_assert(!std::is_convertible<float, Vector>::value, "a scalar is no vector");
// The operators that exist still compile.
static_assert(HasProduct<TMatrix, TMatrix>::value, "TMatrix * TMatrix");
static_assert(HasProduct<TMatrix, Vector>::value, "TMatrix * Vector");
static_assert(HasProduct<Vector, float>::value, "Vector * float");

} // namespace

using namespace Engine::Math;
using TestSupport::MatrixNear;
using TestSupport::VectorEq;
using TestSupport::VectorNear;

namespace {

// Row-vector placement: translation in row 3.
TMatrix translation(float x, float y, float z) {
    return TMatrix(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(x, y, z, 1));
}

// Row-vector placement: x becomes y, y becomes -x.
TMatrix quarterTurn() {
    return TMatrix(Vector(0, 1, 0, 0), Vector(-1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
}

// A row vector times a matrix, written out so the tests do not use the code under test.
Vector rowTimes(const Vector& p, const TMatrix& m) {
    Vector r;
    for (int c = 0; c < 4; ++c) {
        r[c] = p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + p.w * m[3][c];
    }
    return r;
}

TMatrix randomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    Vector rows[4];
    for (Vector& row : rows) {
        row = Vector(value(random), value(random), value(random), value(random));
    }
    return TMatrix(rows[0], rows[1], rows[2], rows[3]);
}

} // namespace

TEST(TMatrixTest, ConstructionAndRowAccess) {
    TMatrix zero;
    for (int r = 0; r < 4; ++r) {
        EXPECT_THAT(zero[r], VectorEq(Vector(0, 0, 0, 0)));
    }
    TMatrix m(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    EXPECT_THAT(m[0], VectorEq(Vector(1, 2, 3, 4)));
    EXPECT_THAT(m[2], VectorEq(Vector(9, 10, 11, 12)));
    EXPECT_THAT(m[3], VectorEq(Vector(13, 14, 15, 16)));
    EXPECT_THAT(m[4], VectorEq(Vector(13, 14, 15, 16)));
    EXPECT_THAT(m[-1], VectorEq(Vector(13, 14, 15, 16)));
    TMatrix copy;
    copy = m;
    EXPECT_THAT(copy, MatrixNear(m, 0.0));
}

TEST(TMatrixTest, IdentityAndTranspose) {
    TMatrix m(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8), Vector(9, 10, 11, 12), Vector(13, 14, 15, 16));
    TMatrix t = MatrixTranspose(m);
    EXPECT_THAT(t[0], VectorEq(Vector(1, 5, 9, 13)));
    EXPECT_THAT(t[3], VectorEq(Vector(4, 8, 12, 16)));
    EXPECT_THAT(MatrixTranspose(t), MatrixNear(m, 0.0));
    EXPECT_THAT(MatrixIdentity() * m, MatrixNear(m, 0.0));
    EXPECT_THAT(m * MatrixIdentity(), MatrixNear(m, 0.0));
    EXPECT_THAT(MatrixTranspose(MatrixIdentity()), MatrixNear(MatrixIdentity(), 0.0));
}

TEST(TMatrixTest, MultiplySumsRowTimesColumn) {
    TMatrix a(Vector(1, 2, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(0, 0, 0, 1));
    TMatrix b(Vector(1, 0, 0, 0), Vector(3, 1, 0, 0), Vector(0, 0, 2, 0), Vector(0, 0, 0, 1));
    TMatrix ab = MatrixMultiply(a, b);
    EXPECT_THAT(ab[0], VectorEq(Vector(7, 2, 0, 0)));
    EXPECT_THAT(ab[1], VectorEq(Vector(3, 1, 0, 0)));
    EXPECT_THAT(ab[2], VectorEq(Vector(0, 0, 2, 0)));
    TMatrix ba = b * a;
    EXPECT_THAT(ba[1], VectorEq(Vector(3, 7, 0, 0)));
}

TEST(TMatrixTest, RowVectorCompositionAppliesLeftFactorFirst) {
    // Turn first, then move: the point (1, 0) turns to (0, 1) and moves to (10, 1).
    TMatrix turnThenMove = quarterTurn() * translation(10, 0, 0);
    EXPECT_THAT(rowTimes(Vector(1, 0, 0, 1), turnThenMove), VectorEq(Vector(10, 1, 0, 1)));
    // Move first, then turn: (1, 0) moves to (11, 0) and turns to (0, 11).
    TMatrix moveThenTurn = translation(10, 0, 0) * quarterTurn();
    EXPECT_THAT(rowTimes(Vector(1, 0, 0, 1), moveThenTurn), VectorEq(Vector(0, 11, 0, 1)));
}

TEST(TMatrixTest, TransformReadsTheVectorAsAColumn) {
    TMatrix move = translation(10, 20, 30);
    // Applied as a column vector the row-vector translation lands in w...
    EXPECT_THAT(move * Vector(1, 2, 3, 1), VectorEq(Vector(1, 2, 3, 141)));
    // ...so the transpose is what moves the point, as the renderer hands it to OpenGL.
    EXPECT_THAT(MatrixTranspose(move) * Vector(1, 2, 3, 1), VectorEq(Vector(11, 22, 33, 1)));
    EXPECT_THAT(VectorTransform(Vector(1, 2, 3, 1), MatrixTranspose(move)), VectorEq(Vector(11, 22, 33, 1)));
    // A direction (w 0) is not moved.
    EXPECT_THAT(MatrixTranspose(move) * Vector(1, 0, 0, 0), VectorEq(Vector(1, 0, 0, 0)));
}

TEST(TMatrixTest, ProductAndTransposeLawsOverRandomInput) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        TMatrix a = randomMatrix(random);
        TMatrix b = randomMatrix(random);
        Vector p(value(random), value(random), value(random), 1);
        EXPECT_THAT(MatrixTranspose(MatrixTranspose(a)), MatrixNear(a, 0.0));
        EXPECT_THAT(MatrixTranspose(a * b), MatrixNear(MatrixTranspose(b) * MatrixTranspose(a), 1e-3));
        // Column reading: (A B) p = A (B p).
        EXPECT_THAT((a * b) * p, VectorNear(a * (b * p), 0.05));
        // Row reading: p (A B) = (p A) B, the order placements compose in.
        EXPECT_THAT(rowTimes(p, a * b), VectorNear(rowTimes(rowTimes(p, a), b), 0.05));
    }
}
