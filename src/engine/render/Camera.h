#pragma once
// The projection and the view that a state sets on the renderer before it
// draws, built from an eye frame and a projection type. Both matrices follow
// OpenGL's column-vector convention (translation in the fourth column).

#include "engine/math/Orientation.h"
#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"

namespace Engine {
namespace Render {

class Camera {
public:
    enum Type { PERSPECTIVE = 0, ORTHOGRAPHIC = 1, GUI_TYPE = 2, POSTPROCESS = 3 };

    // Orthographic, with a zero projection until a projection setter runs.
    Camera();
    ~Camera();

    // Each sets the type and volume, resets the scale to 1, rebuilds the
    // projection and returns true; the eye frame and the view stay.
    bool perspective(float width, float height, float near, float far, float fov);
    bool ortho(float width, float height, float near, float far);
    // Window pixels with (0, 0) at the top-left corner.
    bool GUI(float width, float height);
    // Identity, for full-screen passes.
    bool postprocess();

    // Aims the eye frame and rebuilds the view at once.
    void lookAt(const Math::Vector& target, const Math::Vector& eye, const Math::Vector& up);

    // The view, built on first use after construction.
    const Math::TMatrix& getView() const;
    const Math::TMatrix& getProjection() const { return projection; }
    Math::Vector getPosition() const { return orientation.getPosition(); }
    Math::Vector getForward() const { return orientation.getForward(); }
    Math::Vector getUp() const { return orientation.getUp(); }
    Math::Vector getRight() const { return orientation.getRight(); }

    void updateProjectionMatrix();
    // Callable on a const camera: the view and its flag are a cache.
    void updateViewMatrix() const;

    // The world ray through the window pixel (x, y), y counted down from the top.
    void getRay(int x, int y, Math::Vector& origin, Math::Vector& direction) const;
    // The window position (x, y, 0, 0) of a world point, y counted up from the bottom.
    Math::Vector getPointOnScreen(const Math::Vector& point) const;
    // A placement frame at the point that faces this camera.
    Math::Orientation getBillboard(const Math::Vector& point) const;

private:
    // Half the vertical field of view's tangent, its angle taken in double precision.
    float halfFovTangent() const;

    Math::Orientation orientation;
    int type = ORTHOGRAPHIC;
    float fov = 60.0f;
    float scale = 1.0f;
    float width = 1.0f;
    float height = 1.0f;
    float near = 0.0f;
    float far = 1000.0f;
    Math::TMatrix projection;
    mutable Math::TMatrix view;
    mutable bool viewDirty = true;
};

} // namespace Render
} // namespace Engine
