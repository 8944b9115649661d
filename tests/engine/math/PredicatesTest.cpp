#include "engine/math/predicates.h"

#include "engine/math/Expansion.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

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
