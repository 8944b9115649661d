#include "engine/math/predicates.h"

#include "engine/math/Expansion.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Engine::Math;

TEST(ExpansionTest, SumsAndProductsAreExact) {
    // 1e300 + 1 - 1e300 is 0 in double; the expansion keeps the 1.
    EXPECT_EQ((Expansion(1e300) + Expansion(1) - Expansion(1e300)).sign(), 1);
    EXPECT_EQ((Expansion(1e300) - Expansion(1e300)).sign(), 0);
    // (1 + 2^-60)^2 - 1 - 2^-59 = 2^-120 > 0, lost entirely in double.
    Expansion a = Expansion(1) + Expansion(std::ldexp(1.0, -60));
    EXPECT_EQ((a * a - Expansion(1) - Expansion(std::ldexp(1.0, -59))).sign(), 1);
    EXPECT_EQ((a * a - Expansion(1) - Expansion(std::ldexp(1.0, -59)) - Expansion(std::ldexp(1.0, -120))).sign(), 0);
    EXPECT_EQ((-a).sign(), -1);
    EXPECT_EQ(Expansion().sign(), 0);
}

TEST(OrientationTest, TurnsAreExactForTinyHugeAndNearlyCollinearPoints) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        Vector a, b, c;
        int expected;
    };
    const Case cases[] = {
        {"counter-clockwise", Vector(0, 0), Vector(10, 0), Vector(0, 10), 1},
        {"clockwise", Vector(0, 0), Vector(0, 10), Vector(10, 0), -1},
        {"in line", Vector(0, 0), Vector(1, 1), Vector(3, 3), 0},
        {"underflowing products", Vector(0, 0), Vector(1e-30f, 0), Vector(0, 1e-30f), 1},
        {"smallest denormals", Vector(0, 0), Vector(tiny, 0), Vector(0, tiny), 1},
        {"overflowing differences", Vector(-huge, -huge), Vector(huge, -huge), Vector(0, huge), 1},
        {"huge in line", Vector(-huge, -huge), Vector(0, 0), Vector(huge, huge), 0},
        {"one unit off a long line", Vector(0, 0), Vector(16777215, 16777214), Vector(16777214, 16777213), -1},
        {"float near a line", Vector(0.1f, 0.2f), Vector(0.3f, 0.6f), Vector(0.2f, 0.4f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientation(c.a, c.b, c.c), c.expected);
        EXPECT_EQ(orientation(c.b, c.c, c.a), c.expected);
        EXPECT_EQ(orientation(c.a, c.c, c.b), -c.expected);
        TestSupport::ExactPoint a = TestSupport::exactPoint(c.a);
        TestSupport::ExactPoint b = TestSupport::exactPoint(c.b);
        TestSupport::ExactPoint p = TestSupport::exactPoint(c.c);
        EXPECT_EQ(TestSupport::exactTurn(a, b, p), c.expected) << "the reference disagrees";
    }
    EXPECT_EQ(orientation(TVector<int>(-2147483647, -2147483647), TVector<int>(2147483647, 2147483647),
                          TVector<int>(2147483646, 2147483647)),
              1);
    EXPECT_EQ(orientation(TVector<double>(0, 0), TVector<double>(1e-100, 0), TVector<double>(0, 1e-100)), 1);
}

// The placed point c + plus - minus is taken exactly, not rounded first.
TEST(OrientationTest, AgreesWithTheExactReferenceForPlacedPoints) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (const TestSupport::PointFamilyCase& family : TestSupport::hostileFamilies()) {
        SCOPED_TRACE(family.name);
        for (int i = 0; i < 3000; ++i) {
            std::vector<Vector> p = TestSupport::hostilePoints(random, family);
            Vector plus(static_cast<float>(unit(random) * family.range), static_cast<float>(unit(random) * family.range));
            Vector minus = i % 2 == 0 ? plus : Vector(static_cast<float>(unit(random) * family.range), 0);
            Vector c = p[2] - plus + minus;
            int expected = TestSupport::exactTurn(TestSupport::exactPoint(p[0]), TestSupport::exactPoint(p[1]),
                                                  TestSupport::exactPoint(c, plus, minus));
            ASSERT_EQ(orientation(p[0], p[1], c, plus, minus), expected) << i;
            ASSERT_EQ(orientation(p[0], p[1], p[2]),
                      TestSupport::exactTurn(TestSupport::exactPoint(p[0]), TestSupport::exactPoint(p[1]),
                                             TestSupport::exactPoint(p[2])))
                << i;
        }
    }
}

TEST(ProjectionSignTest, IsExact) {
    EXPECT_EQ(projectionSign(Vector(1, 0), Vector(5, 0), Vector(5, 9)), 0);
    EXPECT_EQ(projectionSign(Vector(0, 1), Vector(0, 1e30f), Vector(0, 1), Vector(0, 1e30f)), 1);
    EXPECT_EQ(projectionSign(Vector(0, -1), Vector(0, 1e30f), Vector(0, 1), Vector(0, 1e30f)), -1);
    EXPECT_EQ(projectionSign(Vector(1, 1), Vector(1e-45f, 0), Vector(0, 0)), -1);
}

namespace {

// A float of any sign and magnitude, subnormals and the top of the range included.
float anyFloat(std::mt19937& random) {
    const float mantissa = std::uniform_real_distribution<float>(0.5f, 1)(random);
    const int exponent = std::uniform_int_distribution<int>(-149, 128)(random);
    return (random() % 2 ? -1 : 1) * std::ldexp(mantissa, exponent);
}

// A float near value: equal, a few units in the last place away, or anything.
float near(std::mt19937& random, float value) {
    const int kind = std::uniform_int_distribution<int>(0, 3)(random);
    if (kind == 3 || !std::isfinite(value)) {
        return anyFloat(random);
    }
    int steps = kind == 0 ? 0 : std::uniform_int_distribution<int>(-3, 3)(random);
    for (; steps > 0; --steps) {
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    }
    for (; steps < 0; ++steps) {
        value = std::nextafter(value, -std::numeric_limits<float>::infinity());
    }
    return value;
}

int exactSumSign(float a, float plus, float b) {
    return (TestSupport::BigInt::fromFloat(a) + TestSupport::BigInt::fromFloat(plus) -
            TestSupport::BigInt::fromFloat(b))
        .sign();
}

} // namespace

// The filters decide in double only where the sign is certain: against the
// big-integer reference on sums that cancel to nothing or nearly, across the
// whole range of float.
TEST(ProjectionSignTest, FilteredSignsMatchTheExactReference) {
    std::mt19937 random(2731);
    for (int i = 0; i < 200000; ++i) {
        const float a = anyFloat(random);
        const float plus = i % 5 == 0 ? anyFloat(random) : near(random, anyFloat(random) / 1024);
        // b close to a + plus, where the sign is hardest.
        const float b = near(random, a + plus);
        ASSERT_EQ(sumSign(a, plus, b), exactSumSign(a, plus, b)) << a << " + " << plus << " - " << b;
        const Vector direction(anyFloat(random), i % 3 == 0 ? 0 : anyFloat(random));
        const Vector from(b, near(random, anyFloat(random)));
        const Vector to(a, near(random, from.y));
        const Vector offset(plus, i % 2 == 0 ? 0 : anyFloat(random));
        using TestSupport::BigInt;
        const int expected = (BigInt::fromFloat(direction.x) * (BigInt::fromFloat(to.x) + BigInt::fromFloat(offset.x) -
                                                                BigInt::fromFloat(from.x)) +
                              BigInt::fromFloat(direction.y) * (BigInt::fromFloat(to.y) + BigInt::fromFloat(offset.y) -
                                                                BigInt::fromFloat(from.y)))
                                 .sign();
        ASSERT_EQ(projectionSign(direction, from, to, offset), expected) << i;
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(sumSign(inf, 1, 0), 0);
    EXPECT_EQ(sumSign(std::numeric_limits<float>::quiet_NaN(), 1, 0), 0);
    EXPECT_EQ(sumSign(1, 2, 3), 0);
    EXPECT_EQ(sumSign(1e8f, 3, 1e8f), 1);
    EXPECT_EQ(sumSign(-0.0f, 0.0f, 0.0f), 0);
}

namespace {

using Point = TVector<double>;

const double DOUBLE_MAX = std::numeric_limits<double>::max();
const double DOUBLE_TINY = std::numeric_limits<double>::denorm_min();

// The sign a, b, c must give, checked in all three rotations and reversed, and
// checked against the big-integer reference too.
void expectDoubleTurn(const Point& a, const Point& b, const Point& c, int expected) {
    ASSERT_EQ(TestSupport::exactTurn(a, b, c), expected) << "the reference disagrees";
    EXPECT_EQ(orientation(a, b, c), expected);
    EXPECT_EQ(orientation(b, c, a), expected);
    EXPECT_EQ(orientation(c, a, b), expected);
    EXPECT_EQ(orientation(a, c, b), -expected);
}

// A random double: either sign, any exponent of the range, subnormals included.
double anyDouble(std::mt19937& random) {
    double mantissa = std::uniform_real_distribution<double>(0.5, 1)(random);
    int exponent = std::uniform_int_distribution<int>(-1074, 1024)(random);
    return (random() % 2 ? -1 : 1) * std::ldexp(mantissa, exponent);
}

// A power of two from the subnormals to near the top, with room for a factor of 64.
double anyScale(std::mt19937& random) {
    return std::ldexp(1.0, std::uniform_int_distribution<int>(-1074, 1017)(random));
}

// A few units in the last place either way.
double nudged(std::mt19937& random, double value) {
    int steps = std::uniform_int_distribution<int>(-2, 2)(random);
    for (; steps > 0; --steps) {
        value = std::nextafter(value, DOUBLE_MAX);
    }
    for (; steps < 0; ++steps) {
        value = std::nextafter(value, -DOUBLE_MAX);
    }
    return value;
}

struct Triple {
    Point a, b, c;
};

Triple anyExponents(std::mt19937& random) {
    return {Point(anyDouble(random), anyDouble(random)), Point(anyDouble(random), anyDouble(random)),
            Point(anyDouble(random), anyDouble(random))};
}

// c rounded onto the line through a and b, then nudged off it by an ulp or two.
Triple nearALine(std::mt19937& random) {
    double scale = anyScale(random);
    std::uniform_real_distribution<double> unit(-32, 32);
    Point a(unit(random) * scale, unit(random) * scale);
    Point b(unit(random) * scale, unit(random) * scale);
    double t = unit(random) / 16;
    Point c(nudged(random, a.x + t * (b.x - a.x)), nudged(random, a.y + t * (b.y - a.y)));
    return {a, b, c};
}

// Lattice points exactly in line (or one lattice step off), times a power of
// two anywhere in the range: the products overflow or vanish in double.
Triple latticeInLine(std::mt19937& random) {
    std::uniform_int_distribution<int> small(-8, 8);
    double scale = anyScale(random) / 16;
    scale = scale == 0 ? DOUBLE_TINY : scale;
    int ax = small(random), ay = small(random), dx = small(random) / 2, dy = small(random) / 2;
    int t = small(random) / 2;
    int off = random() % 3 == 0 ? 1 : 0;
    return {Point(ax * scale, ay * scale), Point((ax + dx) * scale, (ay + dy) * scale),
            Point((ax + t * dx + off) * scale, (ay + t * dy) * scale)};
}

// Coordinates among the largest doubles, their neighbours and zero.
Triple nextToTheLargest(std::mt19937& random) {
    auto pick = [&random]() {
        double value = 0;
        if (random() % 5 != 0) {
            value = DOUBLE_MAX;
            for (int steps = static_cast<int>(random() % 3); steps > 0; --steps) {
                value = std::nextafter(value, 0.0);
            }
            value = random() % 2 ? value : std::ldexp(value, -1);
        }
        return random() % 2 ? value : -value;
    };
    return {Point(pick(), pick()), Point(pick(), pick()), Point(pick(), pick())};
}

// Huge and tiny coordinates side by side: a huge line through the origin and
// a point beside it at the other end of the range, so the huge products
// cancel and the tiny ones decide.
Triple mixedMagnitudes(std::mt19937& random) {
    double huge = std::ldexp(1.0, std::uniform_int_distribution<int>(300, 1017)(random));
    double tiny = std::ldexp(static_cast<double>(1 + random() % 8), std::uniform_int_distribution<int>(-1074, -300)(random));
    std::uniform_int_distribution<int> small(-3, 3);
    Point a(small(random) * huge, small(random) * huge);
    Point b(-a.x, -a.y);
    Point c(small(random) * tiny, small(random) * tiny);
    return random() % 2 ? Triple{a, b, c} : Triple{c, a, b};
}

} // namespace

// The double turn is exact wherever the products of coordinates leave the
// range of double: too small to hold, too large, or both at once.
TEST(OrientationTest, DoubleTurnsAreExactAtTheEdgesOfTheRange) {
    const double top = DOUBLE_MAX;
    const double below = std::nextafter(top, 0.0);
    struct Case {
        const char* name;
        Point a, b, c;
        int expected;
    };
    const Case cases[] = {
        {"ordinary", Point(0, 0), Point(10, 0), Point(0, 10), 1},
        {"ordinary in line", Point(0, 0), Point(1, 1), Point(3, 3), 0},
        {"side 1e-170", Point(0, 0), Point(1e-170, 0), Point(0, 1e-170), 1},
        {"side 1e200", Point(0, 0), Point(1e200, 0), Point(0, 1e200), 1},
        {"smallest subnormals", Point(0, 0), Point(DOUBLE_TINY, 0), Point(0, DOUBLE_TINY), 1},
        {"subnormals in line", Point(0, 0), Point(DOUBLE_TINY, DOUBLE_TINY), Point(3 * DOUBLE_TINY, 3 * DOUBLE_TINY),
         0},
        {"across the whole range", Point(-top, -top), Point(top, -top), Point(0, top), 1},
        {"largest in line", Point(-top, -top), Point(0, 0), Point(top, top), 0},
        {"next to the largest", Point(-top, -top), Point(top, top), Point(below, top), 1},
        {"next to the largest, other side", Point(-top, -top), Point(top, top), Point(top, below), -1},
        {"huge line, tiny point left of it", Point(1e300, 1e300), Point(-1e300, -1e300), Point(1e-300, 0), 1},
        {"huge line, tiny point right of it", Point(1e300, 1e300), Point(-1e300, -1e300), Point(0, 1e-300), -1},
        {"huge line, subnormal point on it", Point(1e300, 1e300), Point(-1e300, -1e300),
         Point(DOUBLE_TINY, DOUBLE_TINY), 0},
        {"huge line, subnormal point beside it", Point(top, top), Point(-top, -top), Point(DOUBLE_TINY, 0), 1},
        {"one unit off a line of 2^52", Point(0, 0), Point(0x1p52, 0x1p52 - 1), Point(0x1p52 - 1, 0x1p52 - 2), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectDoubleTurn(c.a, c.b, c.c, c.expected);
    }
}

TEST(OrientationTest, DoubleAgreesWithTheExactReference) {
    struct Case {
        const char* name;
        Triple (*make)(std::mt19937&);
    };
    const Case cases[] = {
        {"any exponents", anyExponents},
        {"near a line at any scale", nearALine},
        {"lattice in line at any scale", latticeInLine},
        {"next to the largest", nextToTheLargest},
        {"huge and tiny mixed", mixedMagnitudes},
    };
    std::mt19937 random(977);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int signs[3] = {};
        for (int i = 0; i < 4000; ++i) {
            Triple t = c.make(random);
            int expected = TestSupport::exactTurn(t.a, t.b, t.c);
            ++signs[expected + 1];
            ASSERT_EQ(orientation(t.a, t.b, t.c), expected)
                << i << ": " << ::testing::PrintToString(t.a) << ::testing::PrintToString(t.b)
                << ::testing::PrintToString(t.c);
            ASSERT_EQ(orientation(t.b, t.a, t.c), -expected) << i;
        }
        // Each family must reach both sides, and the families in line reach 0.
        EXPECT_GT(signs[0], 0);
        EXPECT_GT(signs[2], 0);
    }
}

// A NaN or an infinity gives no side: 0 wherever it stands, for floats and
// doubles, in a placed point and in a projection, never a sign it rounded to.
TEST(OrientationTest, NonFiniteInputLiesOnNoSide) {
    const float values[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float bad : values) {
        SCOPED_TRACE(bad);
        for (int slot = 0; slot < 10; ++slot) {
            SCOPED_TRACE(slot);
            // Five points of a counter-clockwise turn, one coordinate replaced.
            Vector p[5] = {Vector(0, 0), Vector(10, 0), Vector(0, 10), Vector(1, 2), Vector(1, 2)};
            (slot % 2 == 0 ? p[slot / 2].x : p[slot / 2].y) = bad;
            EXPECT_EQ(orientation(p[0], p[1], p[2], p[3], p[4]), 0);
            EXPECT_EQ(projectionSign(p[0], p[1], p[2], p[3], p[4]), 0);
            if (slot < 6) {
                Point q[3] = {Point(0, 0), Point(10, 0), Point(0, 10)};
                (slot % 2 == 0 ? q[slot / 2].x : q[slot / 2].y) = bad;
                EXPECT_EQ(orientation(q[0], q[1], q[2]), 0);
            }
        }
    }
    // Far beyond float, a double's infinity still has no side.
    EXPECT_EQ(orientation(Point(0, 0), Point(DOUBLE_MAX, 0), Point(0, std::numeric_limits<double>::infinity())), 0);
}
