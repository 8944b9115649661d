/*
 * Checks the camera's projection matrix for each camera type, the view that lookAt builds and
 * keeps across a later type switch, and the rays, screen points and billboard frames taken from
 * them. Most tests start from gameCamera, which sets the projection with ortho before aiming the
 * view with lookAt. A zero tolerance marks expected values that must match exactly.
 */
#include "engine/render/Camera.h"

#include "support/MathTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using Engine::Math::MatrixIdentity;
using Engine::Math::TMatrix;
using Engine::Math::Vector;
using Engine::Render::Camera;
using TestSupport::MatrixNear;
using TestSupport::VectorNear;

namespace {

// The game's camera: a window of 1280 x 1024 seen from 1 unit in front of its centre.
Camera gameCamera() {
    Camera camera;
    camera.ortho(1280, 1024, 1, 2048);
    // Eye and target differ only in z, so the view keeps the world axes and only its fourth column
    // moves, as the lookAt test below expects.
    camera.lookAt(Vector(640, 512, 0, 0), Vector(640, 512, 1, 0), Vector(0, 1, 0, 0));
    return camera;
}

TEST(CameraTest, ProjectionsOfEachType) {
    struct Case {
        const char* name;
        std::function<void(Camera&)> set;
        TMatrix expected;
    };
    // Expected entries follow from the arguments. Ortho gives 2/1280 = 0.0015625 and 2/1024 =
    // 0.001953125. GUI flips y and shifts by (-1, 1), so pixel (0,0) lands at the top-left corner.
    // At 60 degrees, perspective gives 1/tan(30°) = 1.732051 for y, 1.732051/(800/600) = 1.299038
    // for x, and depth terms 100.1/-99.9 = -1.002002 and 20/-99.9 = -0.2002002.
    const Case cases[] = {
        {"ortho", [](Camera& c) { c.ortho(1280, 1024, 1, 2048); },
         TMatrix(Vector(0.0015625f, 0, 0, 0), Vector(0, 0.001953125f, 0, 0),
                 Vector(0, 0, -2.0f / 2047, -2049.0f / 2047), Vector(0, 0, 0, 1))},
        {"GUI", [](Camera& c) { c.GUI(1920, 1080); },
         TMatrix(Vector(2.0f / 1920, 0, 0, -1), Vector(0, -2.0f / 1080, 0, 1), Vector(0, 0, -1, 0),
                 Vector(0, 0, 0, 1))},
        {"postprocess", [](Camera& c) { c.postprocess(); }, MatrixIdentity()},
        {"perspective", [](Camera& c) { c.perspective(800, 600, 0.1f, 100, 60); },
         TMatrix(Vector(1.299038f, 0, 0, 0), Vector(0, 1.732051f, 0, 0), Vector(0, 0, -1.002002f, -0.2002002f),
                 Vector(0, 0, -1, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        c.set(camera);
        EXPECT_THAT(camera.getProjection(), MatrixNear(c.expected, 1e-6));
    }
}

TEST(CameraTest, NewCameraHasAZeroProjectionAndBuildsItsViewOnFirstUse) {
    Camera camera;
    // With no type chosen, every projection entry must be exactly zero.
    EXPECT_THAT(camera.getProjection(), MatrixNear(TMatrix(), 0));
    // The zero eye frame gives zero axes, with the identity's last row.
    EXPECT_THAT(camera.getView(), MatrixNear(TMatrix(Vector(), Vector(), Vector(), Vector(0, 0, 0, 1)), 0));
}

TEST(CameraTest, GuiAndPostprocessViewsAreTheIdentityWhateverTheEye) {
    for (int guiType = 0; guiType < 2; ++guiType) {
        SCOPED_TRACE(guiType ? "GUI" : "postprocess");
        Camera camera;
        if (guiType)
            camera.GUI(800, 600);
        else
            camera.postprocess();
        // No lookAt is called here, so the identity comes from the type alone; the switching test
        // below shows that a view set by lookAt survives GUI.
        EXPECT_THAT(camera.getView(), MatrixNear(MatrixIdentity(), 0));
    }
}

TEST(CameraTest, LookAtBuildsTheViewWithTheTranslationInTheFourthColumn) {
    const Camera camera = gameCamera();
    EXPECT_THAT(camera.getView(), MatrixNear(TMatrix(Vector(1, 0, 0, -640), Vector(0, 1, 0, -512),
                                                     Vector(0, 0, 1, -1), Vector(0, 0, 0, 1)),
                                             1e-6));
    // The world origin lands on the lower-left corner, at depth -1.
    const Vector clip = camera.getProjection() * (camera.getView() * Vector(0, 0, 0, 1));
    // Traced: the view takes the origin to (-640, -512, -1, 1). Then x = 0.0015625·-640 = -1, y =
    // 0.001953125·-512 = -1 and z = (2 - 2049)/2047 = -1.
    EXPECT_THAT(clip, VectorNear(Vector(-1, -1, -1, 1), 1e-6));
}

TEST(CameraTest, SwitchingTypeAfterLookAtKeepsTheLookAtView) {
    Camera camera = gameCamera();
    camera.GUI(1280, 1024);
    EXPECT_THAT(camera.getView(), MatrixNear(TMatrix(Vector(1, 0, 0, -640), Vector(0, 1, 0, -512),
                                                     Vector(0, 0, 1, -1), Vector(0, 0, 0, 1)),
                                             1e-6));
}

TEST(CameraTest, OrthographicRayStartsBehindTheEyeAlongTheViewingDirection) {
    const Camera camera = gameCamera();
    struct Case {
        int x, y;
    };
    const Case cases[] = {{0, 0}, {640, 512}, {1280, 1024}, {100, 900}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        Vector origin, direction;
        camera.getRay(c.x, c.y, origin, direction);
        // Screen y is flipped against the window height of 1024: pixel (100, 900) expects origin
        // (100, 124, 2). These pixel-sized coordinates get the looser 1e-3 tolerance.
        EXPECT_THAT(origin, VectorNear(Vector(c.x, 1024 - c.y, 2, 0), 1e-3));
        EXPECT_THAT(direction, VectorNear(Vector(0, 0, -1, 0), 1e-6));
    }
}

TEST(CameraTest, PerspectiveRayThroughTheCentreLooksAlongForward) {
    Camera camera;
    camera.perspective(800, 600, 0.5f, 100, 60);
    camera.lookAt(Vector(0, 10, 0, 0), Vector(0, 0, 0, 0), Vector(0, 0, 1, 0));
    Vector origin, direction;
    // Pixel (400, 300) is the centre of the 800 by 600 viewport given to perspective.
    camera.getRay(400, 300, origin, direction);
    EXPECT_THAT(origin, VectorNear(Vector(0, 0.5f, 0, 0), 1e-6));
    EXPECT_THAT(direction, VectorNear(Vector(0, 1, 0, 0), 1e-6));
}

TEST(CameraTest, PointOnScreenOfTheWindowCentre) {
    const Camera camera = gameCamera();
    EXPECT_THAT(camera.getPointOnScreen(Vector(640, 512, 0, 0)), VectorNear(Vector(640, 512, 0, 0), 1e-3));
}

TEST(CameraTest, OrthographicBillboardStretchesItsHeightByTheViewingAngle) {
    struct Case {
        const char* name;
        Vector forward;
        float expectedHeightScale;
    };
    // At 45 degrees the expected height scale is 1/0.7071068 = 1.4142135. A camera looking almost
    // straight down expects exactly zero rather than a large stretch.
    const Case cases[] = {
        {"tilted 45 degrees", Vector(0, 0.7071068f, -0.7071068f, 0), 1.4142135f},
        {"nearly from above", Vector(0, 0.05f, -0.9987492f, 0), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.ortho(100, 100, 1, 100);
        // The eye sits at the case's forward vector and looks at the origin, with z as up.
        camera.lookAt(c.forward, Vector(), Vector(0, 0, 1, 0));
        const Engine::Math::Orientation frame = camera.getBillboard(Vector(5, 6, 7, 0));
        EXPECT_THAT(frame.getPosition(), VectorNear(Vector(5, 6, 7, 0), 1e-6));
        EXPECT_THAT(frame.getRight(), VectorNear(Vector(1, 0, 0, 0), 1e-6));
        // The frame's up axis carries the scale's z into the matrix's second row.
        EXPECT_THAT(frame.getMatrix()[1], VectorNear(Vector(0, 0, c.expectedHeightScale, 0), 1e-5));
    }
}

TEST(CameraTest, GuiBillboardIsTheGuiPreset) {
    Camera camera;
    camera.GUI(800, 600);
    // In GUI mode the frame must equal the preset exactly, whatever position is passed.
    EXPECT_THAT(camera.getBillboard(Vector(1, 2, 3, 0)).getMatrix(),
                MatrixNear(Engine::Math::Orientation::GUI.getMatrix(), 0));
}

} // namespace
