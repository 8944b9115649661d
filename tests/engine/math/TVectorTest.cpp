/*
 * Tests the four-component vector template: construction, index wrapping, component-wise
 * arithmetic, dot, length, normalize, cross, min, max, clamp, lerp, slerp, the trig helpers and
 * the fmt text form, for Vector and for the int and double instantiations. Most tests are tables
 * of named cases, each run under SCOPED_TRACE so a failure names its case. Tests over random input
 * use fixed mt19937 seeds, so every run draws the same input and a failure can be reproduced.
 * Results are compared with the VectorEq and VectorNear matchers from the shared test support.
 */
#include "engine/math/TVector.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using Engine::Math::TVector;
using Engine::Math::Vector;
using TestSupport::VectorEq;
using TestSupport::VectorNear;
using namespace Engine::Math;

namespace {

// Expected vectors with NaN components only pass if VectorEq matches NaN with NaN, since NaN ==
// NaN is false in plain comparison.
const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(TVectorTest, ConstructionFillsComponents) {
    struct Case {
        const char* name;
        Vector made;
        Vector expected;
    };
    // Only the last list element shows in w: {1, 2, 3, 4, 5} gives (1, 2, 3, 5), which matches the
    // rule in the next test that any index past 2 lands on w.
    const Case cases[] = {
        {"no arguments", Vector(), Vector(0, 0, 0, 0)},
        {"two arguments", Vector(1, 2), Vector(1, 2, 0, 0)},
        {"list of five keeps the last in w", Vector{1, 2, 3, 4, 5}, Vector(1, 2, 3, 5)},
        {"list of two", Vector{7, 8}, Vector(7, 8, 0, 0)},
        {"empty list", Vector{}, Vector(0, 0, 0, 0)},
        {"position with w", Vector(Vector(1, 2, 3, 4), 1.0f), Vector(1, 2, 3, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(c.made, VectorEq(c.expected));
    }
}

// Indices 0, 1 and 2 select x, y and z; any other index, such as 7, -1, -5 or 100, reaches w, for
// reads and writes and on const vectors.
TEST(TVectorTest, IndexBeyondZToTwoReachesW) {
    Vector v(1, 2, 3, 4);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[7], 4);
    EXPECT_EQ(v[-1], 4);
    v[-5] = 9;
    EXPECT_EQ(v.w, 9);
    const TVector<int> c(5, 6, 7, 8);
    EXPECT_EQ(c[100], 8);
}

TEST(TVectorTest, ComponentWiseArithmetic) {
    Vector a(1, 2, 3, 4);
    Vector b(5, 6, 7, 8);
    EXPECT_THAT(VectorAdd(a, b), VectorEq(Vector(6, 8, 10, 12)));
    EXPECT_THAT(a + b, VectorEq(Vector(6, 8, 10, 12)));
    EXPECT_THAT(VectorSubtract(a, b), VectorEq(Vector(-4, -4, -4, -4)));
    EXPECT_THAT(a - b, VectorEq(Vector(-4, -4, -4, -4)));
    EXPECT_THAT(VectorMultiply(a, b), VectorEq(Vector(5, 12, 21, 32)));
    // The expected 7.0f / 3.0f is also computed in float, so exact equality holds for the rounded
    // quotient.
    EXPECT_THAT(VectorDivide(b, a), VectorEq(Vector(5, 3, 7.0f / 3.0f, 2)));
    EXPECT_THAT(b / a, VectorEq(Vector(5, 3, 7.0f / 3.0f, 2)));
    EXPECT_THAT(b / 2.0f, VectorEq(Vector(2.5f, 3, 3.5f, 4)));
    EXPECT_THAT(-a, VectorEq(Vector(-1, -2, -3, -4)));
    EXPECT_THAT(VectorReplicate(2.5f), VectorEq(Vector(2.5f, 2.5f, 2.5f, 2.5f)));
    EXPECT_THAT(TVector<int>(1, 2, 3, 4) + TVector<int>(1, 1, 1, 1), VectorEq(TVector<int>(2, 3, 4, 5)));
    EXPECT_THAT(TVector<double>(1, 2, 3, 4) - TVector<double>(1, 1, 1, 1), VectorEq(TVector<double>(0, 1, 2, 3)));
}

// IEEE division gives 1 / 0 = +inf, -1 / 0 = -inf, 0 / 0 = NaN and 0 / 1 = 0, component by
// component.
TEST(TVectorTest, DivisionByZeroIsNotChecked) {
    Vector r = Vector(1, -1, 0, 0) / Vector(0, 0, 0, 1);
    EXPECT_TRUE(std::isinf(r.x) && r.x > 0);
    EXPECT_TRUE(std::isinf(r.y) && r.y < 0);
    EXPECT_TRUE(std::isnan(r.z));
    EXPECT_EQ(r.w, 0);
}

TEST(TVectorTest, PlusAssignReturnsASeparateCopy) {
    Vector a(1, 2, 3, 4);
    Vector copy = (a += Vector(1, 1, 1, 1));
    EXPECT_THAT(a, VectorEq(Vector(2, 3, 4, 5)));
    EXPECT_THAT(copy, VectorEq(Vector(2, 3, 4, 5)));
    copy.x = 100;
    EXPECT_EQ(a.x, 2);
}

// The scalar is converted to the component type before multiplying. For TVector<int>, 0.9f becomes
// 0, so the result is all zeros, and -1.9f becomes -1, which negates (5, 6, 7, 8).
TEST(TVectorTest, ScalarProductConvertsToComponentTypeFirst) {
    EXPECT_THAT(Vector(1, 2, 3, 4) * 0.5f, VectorEq(Vector(0.5f, 1, 1.5f, 2)));
    EXPECT_THAT(Vector(1, 2, 3, 4) * 2, VectorEq(Vector(2, 4, 6, 8)));
    EXPECT_THAT(Vector(1, 2, 3, 4) * 0.5, VectorEq(Vector(0.5f, 1, 1.5f, 2)));
    EXPECT_THAT(TVector<int>(5, 6, 7, 8) * 0.9f, VectorEq(TVector<int>(0, 0, 0, 0)));
    EXPECT_THAT(TVector<int>(5, 6, 7, 8) * -1.9f, VectorEq(TVector<int>(-5, -6, -7, -8)));
    EXPECT_THAT(TVector<double>(1, 2, 3, 4) * 0.25f, VectorEq(TVector<double>(0.25, 0.5, 0.75, 1)));
}

// Dot and length use all four components: (1, 2, 3, 4) | (5, 6, 7, 8) = 5 + 12 + 21 + 32 = 70, and
// (1, 1, 1, 1) has squared length 4.
TEST(TVectorTest, DotAndLengthCountW) {
    EXPECT_EQ(Vector(0, 0, 0, 1) | Vector(0, 0, 0, 1), 1.0f);
    EXPECT_EQ(VectorDot(Vector(1, 2, 3, 4), Vector(5, 6, 7, 8)), 70.0f);
    EXPECT_EQ(VectorDot(TVector<int>(1, 2, 3, 4), TVector<int>(5, 6, 7, 8)), 70.0f);
    EXPECT_EQ(VectorDot(TVector<double>(0.5, 0, 0, 0), TVector<double>(3, 0, 0, 0)), 1.5f);
    EXPECT_EQ(VectorLength(Vector(0, 0, 0, 2)), 2.0f);
    EXPECT_EQ(VectorLength(Vector(3, 4, 0, 0)), 5.0f);
    EXPECT_EQ(VectorLengthSqr(Vector(3, 4, 0, 0)), 25.0f);
    EXPECT_EQ(VectorLengthSqr(TVector<int>(1, 1, 1, 1)), 4.0f);
}

TEST(TVectorTest, NormalizeDividesEveryComponent) {
    struct Case {
        const char* name;
        Vector in;
        Vector expected;
    };
    // Each component is divided by the four-component length, so (1, 1, 1, 1), of length 2,
    // becomes 0.5 each. A zero vector divides 0 by 0 and gives NaN everywhere.
    const Case cases[] = {
        {"3-4 triangle", Vector(3, 4, 0, 0), Vector(0.6f, 0.8f, 0, 0)},
        {"w counts", Vector(1, 1, 1, 1), Vector(0.5f, 0.5f, 0.5f, 0.5f)},
        {"zero vector gives NaN", Vector(0, 0, 0, 0), Vector(NaN, NaN, NaN, NaN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(VectorNormalize(c.in), VectorEq(c.expected));
    }
}

// Only x, y and z enter the cross product, and w is 0 whatever the inputs hold. For example (0, 0,
// 1) ^ (1, 0, 0) = (0*0 - 1*0, 1*1 - 0*0, 0*0 - 0*1) = (0, 1, 0).
TEST(TVectorTest, CrossProductIsRightHandedWithZeroW) {
    EXPECT_THAT(Vector(1, 0, 0, 5) ^ Vector(0, 1, 0, 7), VectorEq(Vector(0, 0, 1, 0)));
    EXPECT_THAT(VectorCross(Vector(0, 1, 0, 0), Vector(1, 0, 0, 0)), VectorEq(Vector(0, 0, -1, 0)));
    EXPECT_THAT(TVector<int>(0, 0, 1, 3) ^ TVector<int>(1, 0, 0, 3), VectorEq(TVector<int>(0, 1, 0, 0)));
    EXPECT_THAT(TVector<double>(2, 0, 0, 0) ^ TVector<double>(0, 3, 0, 0), VectorEq(TVector<double>(0, 0, 6, 0)));
}

// +0 and -0 compare equal, so the sign bit shows which operand wins a tie: always the second.
TEST(TVectorTest, MinAndMaxTakeTheSecondOnTies) {
    Vector plusZero(+0.0f, 5, 0, 0);
    Vector minusZero(-0.0f, 5, 0, 0);
    EXPECT_TRUE(std::signbit(VectorMin(plusZero, minusZero).x));
    EXPECT_FALSE(std::signbit(VectorMin(minusZero, plusZero).x));
    EXPECT_TRUE(std::signbit(VectorMax(plusZero, minusZero).x));
    EXPECT_FALSE(std::signbit(VectorMax(minusZero, plusZero).x));

    // A comparison with NaN is false, so the second operand is taken: z picks 3 over NaN, and w
    // picks NaN over 0, in both min and max.
    EXPECT_THAT(VectorMin(Vector(1, 5, NaN, 0), Vector(2, 4, 3, NaN)), VectorEq(Vector(1, 4, 3, NaN)));
    EXPECT_THAT(VectorMax(Vector(1, 5, NaN, 0), Vector(2, 4, 3, NaN)), VectorEq(Vector(2, 5, 3, NaN)));
}

TEST(TVectorTest, ClampKeepsEachComponentWithinBounds) {
    // The middle argument is the value and the outer two are the bounds: 5 clamps to 1, -5 to 0,
    // and 0.5 and 0 stay.
    EXPECT_THAT(VectorClamp(Vector(0, 0, 0, 0), Vector(5, -5, 0.5f, 0), Vector(1, 1, 1, 1)),
                VectorEq(Vector(1, 0, 0.5f, 0)));
}

TEST(TVectorTest, LerpFollowsTheOperators) {
    EXPECT_THAT(VectorLerp(Vector(0, 0, 0, 0), Vector(10, 20, 30, 40), 0.25f), VectorEq(Vector(2.5f, 5, 7.5f, 10)));
    TVector<int> zero(0, 0, 0, 0);
    TVector<int> ten(10, 10, 10, 10);
    // For int vectors, t = 0.5f is truncated to 0 before it scales (ten - zero), so halfway gives
    // zero, while t = 1 gives ten.
    EXPECT_THAT(VectorLerp(zero, ten, 0.5f), VectorEq(zero));
    EXPECT_THAT(VectorLerp(zero, ten, 1.0f), VectorEq(ten));
    EXPECT_THAT(VectorLerp(TVector<double>(0, 0, 0, 0), TVector<double>(4, 4, 4, 4), 0.5f),
                VectorEq(TVector<double>(2, 2, 2, 2)));
}

TEST(TVectorTest, SlerpTurnsInThePlaneOfBothVectors) {
    // cos(pi/4), about 0.7071, is each component of the unit vector halfway between x and y.
    const float half = static_cast<float>(std::cos(PI / 4));
    struct Case {
        const char* name;
        Vector a;
        Vector b;
        float t;
        Vector expected;
    };
    const Case cases[] = {
        {"quarter turn halfway", Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), 0.5f, Vector(half, half, 0, 0)},
        {"start", Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), 0.0f, Vector(1, 0, 0, 0)},
        {"end", Vector(1, 0, 0, 0), Vector(0, 0, 1, 0), 1.0f, Vector(0, 0, 1, 0)},
        // Parallel and opposite vectors have no plane to turn in.
        {"equal vectors", Vector(0, 1, 0, 0), Vector(0, 1, 0, 0), 0.5f, Vector(0, 1, 0, 0)},
        {"opposite vectors", Vector(0, 1, 0, 0), Vector(0, -1, 0, 0), 0.5f, Vector(0, 1, 0, 0)},
        {"nearly equal vectors", VectorNormalize(Vector(1, 1, 1, 0)), VectorNormalize(Vector(1, 1, 1.000001f, 0)),
         0.5f, VectorNormalize(Vector(1, 1, 1, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector r = VectorSlerp(c.a, c.b, c.t);
        EXPECT_THAT(r, VectorNear(c.expected, 1e-6));
    }
}

TEST(TVectorTest, SlerpOfRandomUnitVectorsStaysUnitAndFinite) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_real_distribution<float> step(0.0f, 1.0f);
    for (int i = 0; i < 1000; ++i) {
        Vector a = VectorNormalize(Vector(component(random), component(random), component(random), 0));
        // Every tenth pair has b equal to a, which exercises the case of parallel vectors; all
        // results must stay finite and of unit length within 1e-5.
        Vector b = i % 10 == 0 ? a : VectorNormalize(Vector(component(random), component(random), component(random), 0));
        Vector r = VectorSlerp(a, b, step(random));
        ASSERT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) << i;
        ASSERT_NEAR(VectorLength(r), 1.0f, 1e-5f) << i;
    }
}

TEST(TVectorTest, NormalizeAndCrossPropertiesOverRandomInput) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> component(-100.0f, 100.0f);
    for (int i = 0; i < 1000; ++i) {
        Vector a(component(random), component(random), component(random), component(random));
        Vector b(component(random), component(random), component(random), component(random));
        ASSERT_NEAR(VectorLength(VectorNormalize(a)), 1.0f, 1e-6f) << i;
        // The cross product of the xyz parts must be perpendicular to both inputs, within 1e-4
        // after normalizing.
        Vector n = VectorNormalize(Vector(a.x, a.y, a.z, 0) ^ Vector(b.x, b.y, b.z, 0));
        Vector ua = VectorNormalize(Vector(a.x, a.y, a.z, 0));
        Vector ub = VectorNormalize(Vector(b.x, b.y, b.z, 0));
        ASSERT_NEAR(n | ua, 0.0f, 1e-4f) << i;
        ASSERT_NEAR(n | ub, 0.0f, 1e-4f) << i;
        ASSERT_EQ((a ^ b).w, 0.0f);
    }
}

TEST(TVectorTest, SinCosAndConstants) {
    float s = 0;
    float c = 0;
    // sincos writes both results through its reference arguments. cos(pi/2) in float is not
    // exactly 0, so c is checked with a tolerance.
    sincos(static_cast<float>(PI / 2), s, c);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_NEAR(c, 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(180.0f * DEG_TO_RAD, static_cast<float>(PI));
    EXPECT_FLOAT_EQ(static_cast<float>(PI) * RAD_TO_DEG, 180.0f);
}

TEST(VectorTextFormTest, WritesComponentsInFixedColumns) {
    struct Case {
        const char* name;
        std::string format;
        Vector v;
        std::string expected;
    };
    // A spec {:N.P} prints the first N components with P digits after the point, each
    // right-aligned in 10 columns inside brackets. The default is 4 components with 4 digits.
    // Counts such as 5 or 0 and a point followed by a non-digit leave the defaults in place.
    const Vector v(1, -2, 0, 0);
    const Case cases[] = {
        {"default", "{}", v, "[    1.0000    -2.0000     0.0000     0.0000]"},
        {"two components, one digit", "{:2.1}", v, "[       1.0       -2.0]"},
        {"one component", "{:1}", Vector(3.14159f, 0, 0, 0), "[    3.1416]"},
        {"three components", "{:3}", Vector(1, 2, 3, 4), "[    1.0000     2.0000     3.0000]"},
        {"precision only", "{:.2}", Vector(1, 2, 3, 4), "[      1.00       2.00       3.00       4.00]"},
        {"precision zero", "{:.0}", Vector(1.4f, 2, 3, 4), "[         1          2          3          4]"},
        {"lone 5 keeps defaults", "{:5}", v, "[    1.0000    -2.0000     0.0000     0.0000]"},
        {"lone 0 keeps defaults", "{:0}", v, "[    1.0000    -2.0000     0.0000     0.0000]"},
        {"point and letter keeps precision", "{:.x}", v, "[    1.0000    -2.0000     0.0000     0.0000]"},
        {"wide numbers take more columns", "{:1}", Vector(123456789.0f, 0, 0, 0), "[123456792.0000]"},
        {"point just before the brace", "{:.}|{}", v,
         "[    1.0000    -2.0000     0.0000     0.0000]|[    1.0000    -2.0000     0.0000     0.0000]"},
        {"count and point before the brace", "{:2.} tail", v, "[    1.0000    -2.0000] tail"},
        {"text after the field", "<{}>", Vector(0, 0, 0, 1), "<[    0.0000     0.0000     0.0000     1.0000]>"},
        {"infinity and NaN right-aligned", "{}", Vector(-INFINITY, 5, NAN, 0),
         "[      -inf     5.0000        nan     0.0000]"},
        {"infinity with one digit", "{:2.1}", Vector(INFINITY, -NAN, 0, 0), "[       inf       -nan]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c.v is passed twice, so the case with two fields has an argument for each; fmt ignores
        // an unused argument.
        EXPECT_EQ(fmt::format(fmt::runtime(c.format), c.v, c.v), c.expected);
    }
    // Four fields of 10 columns, three separating spaces and two brackets give 40 + 3 + 2 = 45.
    EXPECT_EQ(fmt::format("{}", v).size(), 45u);
}
