/*
 * Checks the Orientation frame type: its preset frames, the model matrix it builds, both forms of
 * lookAt, and blending between two frames. Test data show the matrix's rows as right times
 * scale.x, up times scale.z, negated forward times scale.y, and the position with w set to 1. A
 * small helper builds expected matrices row by row, and another compares all three axes at once.
 * Each lookAt test starts from a default frame and then reads the axes and position back through
 * the getters.
 */
#include "engine/math/Orientation.h"

#include "support/MathTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Engine::Math;
using TestSupport::MatrixNear;
using TestSupport::VectorEq;
using TestSupport::VectorNear;

namespace {

// Each argument becomes one row, in order, so expected matrices read as right, up, back and
// translation rows.
TMatrix rows(Vector r0, Vector r1, Vector r2, Vector r3) {
    return TMatrix(r0, r1, r2, r3);
}

// The 1e-6 tolerance absorbs float error from normalising and from the trigonometry in lookAt.
void expectAxes(const Orientation& o, const Vector& right, const Vector& up, const Vector& forward) {
    EXPECT_THAT(o.getRight(), VectorNear(right, 1e-6));
    EXPECT_THAT(o.getUp(), VectorNear(up, 1e-6));
    EXPECT_THAT(o.getForward(), VectorNear(forward, 1e-6));
}

} // namespace

// Presets sit at the origin, and their forward axis always equals right ^ up under the engine's
// cross product, for example FLAT_XY gives (0,0,-1).
TEST(OrientationTest, PresetAxes) {
    struct Case {
        const char* name;
        const Orientation& preset;
        Vector right;
        Vector up;
        Vector forward;
    };
    const Case cases[] = {
        {"FLAT_XY", Orientation::FLAT_XY, Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, -1, 0)},
        {"FLAT_XZ", Orientation::FLAT_XZ, Vector(1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(0, 1, 0, 0)},
        {"FLAT_YZ", Orientation::FLAT_YZ, Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(-1, 0, 0, 0)},
        {"GUI", Orientation::GUI, Vector(1, 0, 0, 0), Vector(0, -1, 0, 0), Vector(0, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(c.preset.getPosition(), VectorEq(Vector(0, 0, 0, 0)));
        expectAxes(c.preset, c.right, c.up, c.forward);
    }
}

TEST(OrientationTest, ModelMatrices) {
    struct Case {
        const char* name;
        Orientation frame;
        TMatrix expected;
    };
    // In GUI the third row is (0,0,-1) because it holds the negated forward (0,0,1). In the scaled
    // case the up row is multiplied by 4 and the back row by 3.
    const Case cases[] = {
        {"FLAT_XY plus a position", Orientation::FLAT_XY + Vector(10, 20, 0, 0),
         rows(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(10, 20, 0, 1))},
        {"GUI", Orientation::GUI,
         rows(Vector(1, 0, 0, 0), Vector(0, -1, 0, 0), Vector(0, 0, -1, 0), Vector(0, 0, 0, 1))},
        // scale.z goes with up and scale.y with forward.
        {"scaled", Orientation(Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(2, 3, 4, 0)),
         rows(Vector(2, 0, 0, 0), Vector(0, 4, 0, 0), Vector(0, 0, 3, 0), Vector(0, 0, 0, 1))},
        {"position's w is replaced by 1",
         Orientation(Vector(1, 2, 3, 9), Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(1, 1, 1, 0)),
         rows(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(1, 2, 3, 1))},
        {"default frame keeps only the translation", Orientation(),
         rows(Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 0, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(c.frame.getMatrix(), MatrixNear(c.expected, 1e-6));
    }
}

// The translation in the fourth row becomes the fourth column after transposing. A corner at
// (8,-4) maps to (108,46). In GUI the up row is (0,-1,0), so a corner at (8,4) lands on the same
// point.
TEST(OrientationTest, PlacedQuadCornerLandsAtPositionThroughTheTranspose) {
    // The renderer sends the transpose to OpenGL, which multiplies column vectors.
    TMatrix model = (Orientation::FLAT_XY + Vector(100, 50, 0, 0)).getMatrix();
    EXPECT_THAT(MatrixTranspose(model) * Vector(8, -4, 0, 1), VectorEq(Vector(108, 46, 0, 1)));
    TMatrix gui = (Orientation::GUI + Vector(100, 50, 0, 0)).getMatrix();
    EXPECT_THAT(MatrixTranspose(gui) * Vector(8, 4, 0, 1), VectorEq(Vector(108, 46, 0, 1)));
}

// Right (2,0,0) and up (0,5,0) come back as unit axes, while scale (2,3,4) is kept and still
// stretches the first row to length 2.
TEST(OrientationTest, ConstructorNormalisesAndOffsetResetsScale) {
    Orientation frame(Vector(0, 0, 0, 0), Vector(2, 0, 0, 0), Vector(0, 5, 0, 0), Vector(2, 3, 4, 0));
    expectAxes(frame, Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, -1, 0));
    // Adding a vector gives a frame whose matrix has unit scale, so the scale does not carry over
    // to the result.
    Orientation moved = frame + Vector(1, 1, 0, 0);
    EXPECT_THAT(moved.getPosition(), VectorEq(Vector(1, 1, 0, 0)));
    EXPECT_THAT(moved.getMatrix(),
                MatrixNear(rows(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(1, 1, 0, 1)), 1e-6));
    // The frame itself is unchanged.
    EXPECT_THAT(frame.getMatrix()[0], VectorEq(Vector(2, 0, 0, 0)));
    Orientation copy(frame);
    EXPECT_THAT(copy.getMatrix(), MatrixNear(frame.getMatrix(), 0.0));
}

TEST(OrientationTest, LookAtFromEyeToTarget) {
    struct Case {
        const char* name;
        Vector target;
        Vector eye;
        Vector up;
        Vector right;
        Vector expectedUp;
        Vector forward;
    };
    // In the third case, forward is target minus eye, which is (0,1,0). The part of up along it is
    // removed, leaving (0,0,1), and right = forward ^ up = (1,0,0).
    const Case cases[] = {
        {"screen camera", Vector(640, 512, 0), Vector(640, 512, 1), Vector(0, 1, 0), Vector(1, 0, 0, 0),
         Vector(0, 1, 0, 0), Vector(0, 0, -1, 0)},
        {"screen camera far away", Vector(640, 512, 0), Vector(640, 512, 100), Vector(0, 1, 0), Vector(1, 0, 0, 0),
         Vector(0, 1, 0, 0), Vector(0, 0, -1, 0)},
        {"up not square to the view", Vector(0, 0, 0), Vector(0, -10, 0), Vector(0, 1, 1), Vector(1, 0, 0, 0),
         Vector(0, 0, 1, 0), Vector(0, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orientation frame;
        frame.lookAt(c.target, c.eye, c.up);
        EXPECT_THAT(frame.getPosition(), VectorEq(c.eye));
        expectAxes(frame, c.right, c.expectedUp, c.forward);
    }
}

// Both lookAt forms replace only the axes and position, so a scale of 2 still shows as a row
// length of 2.
TEST(OrientationTest, LookAtKeepsScale) {
    Orientation frame(Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(2, 2, 2, 0));
    frame.lookAt(Vector(0, 0, 0), Vector(0, 0, 5), Vector(0, 1, 0));
    EXPECT_NEAR(VectorLength(frame.getMatrix()[0]), 2.0f, 1e-6f);
    frame.lookAt(Vector(0, 0, 0), 30, 10, 5, 123);
    EXPECT_NEAR(VectorLength(frame.getMatrix()[1]), 2.0f, 1e-6f);
}

TEST(OrientationTest, OrbitLookAt) {
    struct Case {
        const char* name;
        float yaw;
        float pitch;
        Vector right;
        Vector up;
        Vector forward;
    };
    const float h = static_cast<float>(std::sqrt(0.5));
    // With yaw 0 the view looks along +y with z as up. Yaw 90 turns forward to -x. Pitch 45 tilts
    // forward to (0,h,-h).
    const Case cases[] = {
        {"straight along +y", 0, 0, Vector(1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(0, 1, 0, 0)},
        {"positive yaw turns towards -x", 90, 0, Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(-1, 0, 0, 0)},
        {"positive pitch tilts down", 0, 45, Vector(1, 0, 0, 0), Vector(0, h, h, 0), Vector(0, h, -h, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orientation frame;
        frame.lookAt(Vector(0, 0, 0, 0), c.yaw, c.pitch, 10, 0);
        expectAxes(frame, c.right, c.up, c.forward);
        // The eye sits 10 units behind the target along forward; with the target at the origin
        // that is forward times -10.
        EXPECT_THAT(frame.getPosition(), VectorNear(c.forward * -10.0f, 1e-5));
    }
}

TEST(OrientationTest, LookAtGivesOrthonormalFramesOverRandomInput) {
    // The fixed seed makes every run draw the same 500 inputs, so a failing index from
    // SCOPED_TRACE can be replayed.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        Orientation frame;
        // Even iterations use the eye/target/up form, and odd ones use the orbit form.
        if (i % 2 == 0) {
            Vector target(value(random), value(random), value(random));
            Vector eye(value(random), value(random), value(random));
            frame.lookAt(target, eye, Vector(value(random), value(random), value(random)));
        } else {
            // Dividing by 2.1 keeps pitch within about ±85.7 degrees, so the orbit view never
            // points straight up or down.
            frame.lookAt(Vector(value(random), value(random), 0), angle(random), angle(random) / 2.1f, 10, 0);
        }
        Vector r = frame.getRight();
        Vector u = frame.getUp();
        Vector f = frame.getForward();
        ASSERT_NEAR(VectorLength(r), 1.0f, 1e-4f);
        ASSERT_NEAR(VectorLength(u), 1.0f, 1e-4f);
        ASSERT_NEAR(VectorLength(f), 1.0f, 1e-4f);
        // The looser 1e-3 tolerance allows for rounding over inputs as large as 100.
        ASSERT_NEAR(r | u, 0.0f, 1e-3f);
        ASSERT_NEAR(r | f, 0.0f, 1e-3f);
        ASSERT_NEAR(u | f, 0.0f, 1e-3f);
        // Right-handed: right ^ forward is up.
        ASSERT_THAT(r ^ f, VectorNear(u, 1e-3));
    }
}

// Right blends from (1,0,0) to (0,1,0), giving (h,h,0), and up blends from (0,1,0) to (0,0,1),
// giving (0,h,h). The position is interpolated linearly to (5,10,15).
TEST(OrientationTest, InterpolateBetweenFrames) {
    Orientation start = Orientation::FLAT_XY + Vector(0, 0, 0, 0);
    Orientation end = Orientation::FLAT_YZ + Vector(10, 20, 30, 0);
    Orientation half = start.interpolate(end, 0.5f);
    EXPECT_THAT(half.getPosition(), VectorNear(Vector(5, 10, 15, 0), 1e-6));
    const float h = static_cast<float>(std::sqrt(0.5));
    // Forward is expected as the normalised up ^ right of the blended axes, not as a blend of the
    // two frames' forwards.
    expectAxes(half, Vector(h, h, 0, 0), Vector(0, h, h, 0), VectorNormalize(Vector(0, h, h, 0) ^ Vector(h, h, 0, 0)));
    expectAxes(start.interpolate(end, 1.0f), end.getRight(), end.getUp(), end.getForward());
}

// Equal axes at both ends, or opposite up axes, are degenerate inputs for blending. The result
// must stay finite, with no NaN or infinity in any matrix entry.
TEST(OrientationTest, InterpolateWithSharedAxesStaysFinite) {
    // FLAT_XY and FLAT_XZ share their right axis; GUI's up is opposite to FLAT_XY's.
    struct Case {
        const char* name;
        const Orientation& end;
    };
    const Case cases[] = {{"same right axis", Orientation::FLAT_XZ}, {"same frame", Orientation::FLAT_XY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orientation half = Orientation::FLAT_XY.interpolate(c.end, 0.5f);
        EXPECT_THAT(half.getRight(), VectorNear(Vector(1, 0, 0, 0), 1e-6));
        TMatrix m = half.getMatrix();
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(std::isfinite(m[r][k])) << r << "," << k;
            }
        }
    }
    // The two up axes cancel when blended, and the result keeps the start frame's up (0,1,0).
    Orientation flipped = Orientation::FLAT_XY.interpolate(Orientation::GUI, 0.5f);
    EXPECT_THAT(flipped.getUp(), VectorNear(Vector(0, 1, 0, 0), 1e-6));
}
