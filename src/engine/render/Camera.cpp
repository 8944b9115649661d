/*
 * Turns a projection type, a viewing volume and an eye frame into OpenGL-style matrices, and maps
 * between window pixels and world space. Each setter writes the volume and rebuilds the projection
 * at once, while the view is rebuilt by lookAt or lazily by getView. getRay, getPointOnScreen and
 * getBillboard read the fields as the last setter left them.
 */
#include "engine/render/Camera.h"

#include <cmath>

namespace Engine {
namespace Render {

using Math::TMatrix;
using Math::Vector;

namespace {

constexpr double CAMERA_PI = 3.141592653589793;

} // namespace

Camera::Camera() {}

Camera::~Camera() {}

bool Camera::perspective(float width, float height, float near, float far, float fov) {
    type = PERSPECTIVE;
    this->fov = fov;
    this->width = width;
    this->height = height;
    this->near = near;
    this->far = far;
    scale = 1.0f;
    updateProjectionMatrix();
    return true;
}

bool Camera::ortho(float width, float height, float near, float far) {
    type = ORTHOGRAPHIC;
    fov = 0.0f;
    this->width = width;
    this->height = height;
    this->near = near;
    this->far = far;
    scale = 1.0f;
    updateProjectionMatrix();
    return true;
}

bool Camera::GUI(float width, float height) {
    type = GUI_TYPE;
    fov = 0.0f;
    this->width = width;
    this->height = height;
    near = -1.0f;
    far = 1.0f;
    scale = 1.0f;
    updateProjectionMatrix();
    return true;
}

bool Camera::postprocess() {
    type = POSTPROCESS;
    fov = 0.0f;
    width = 2.0f;
    height = 2.0f;
    near = -1.0f;
    far = 1.0f;
    scale = 1.0f;
    updateProjectionMatrix();
    return true;
}

void Camera::lookAt(const Vector& target, const Vector& eye, const Vector& up) {
    orientation.lookAt(target, eye, up);
    updateViewMatrix();
}

// Only updateViewMatrix clears viewDirty, and nothing here sets it again, so later eye changes
// reach the view only through lookAt or updateViewMatrix.
const TMatrix& Camera::getView() const {
    if (viewDirty)
        updateViewMatrix();
    return view;
}

// fov / 360 * pi is half the angle in radians, so a fov of 60 gives tan 30°, about 0.577.
float Camera::halfFovTangent() const {
    return static_cast<float>(std::tan(static_cast<double>(fov) / 360.0 * CAMERA_PI));
}

void Camera::updateProjectionMatrix() {
    const float n = near;
    const float f = far;
    const float w = width;
    const float h = height;
    switch (type) {
    // The last row copies -z into w for the divide. For 800 by 600 at fov 60, x is scaled by 1 /
    // (0.577 * 1.333) ≈ 1.299 and y by 1.732.
    case PERSPECTIVE: {
        const float aspect = w / h;
        const float t = halfFovTangent();
        projection = TMatrix(Vector(1.0f / (t * aspect), 0, 0, 0), Vector(0, 1.0f / t, 0, 0),
                             Vector(0, 0, -(f + n) / (f - n), -((f + f) * n) / (f - n)), Vector(0, 0, -1, 0));
        break;
    }
    case ORTHOGRAPHIC:
        projection = TMatrix(Vector(2.0f / w, 0, 0, 0), Vector(0, 2.0f / h, 0, 0),
                             Vector(0, 0, -2.0f / (f - n), -(f + n) / (f - n)), Vector(0, 0, 0, 1));
        break;
    // x from 0 to w maps to -1..1 and y from 0 to h maps to 1..-1, which puts (0, 0) at the
    // top-left corner.
    case GUI_TYPE:
        projection = TMatrix(Vector(2.0f / w, 0, 0, -(0 + w) / w), Vector(0, 2.0f / (0 - h), 0, -(0 + h) / (0 - h)),
                             Vector(0, 0, -2.0f / (f - n), -(f + n) / (f - n)), Vector(0, 0, 0, 1));
        break;
    default:
        projection = Math::MatrixIdentity();
        break;
    }
}

// GUI and POSTPROCESS ignore the eye frame. Otherwise the eye is moved to the origin first, and
// then the scaled right, up and backward axes become rows, so the camera looks down -z.
void Camera::updateViewMatrix() const {
    viewDirty = false;
    if (type == GUI_TYPE || type == POSTPROCESS) {
        view = Math::MatrixIdentity();
        return;
    }
    const Vector p = orientation.getPosition();
    const TMatrix translation(Vector(1, 0, 0, -p.x), Vector(0, 1, 0, -p.y), Vector(0, 0, 1, -p.z), Vector(0, 0, 0, 1));
    const TMatrix rotation(orientation.getRight() * scale, orientation.getUp() * scale,
                           (-orientation.getForward()) * scale, Vector(0, 0, 0, 1));
    view = Math::MatrixMultiply(rotation, translation);
}

void Camera::getRay(int x, int y, Vector& origin, Vector& direction) const {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(-y);
    const Vector position = orientation.getPosition();
    const Vector forward = orientation.getForward();
    const Vector right = orientation.getRight();
    const Vector up = orientation.getUp();
    if (type == PERSPECTIVE) {
        const float aspect = width / height;
        const float t = halfFovTangent();
        // x from 0 to width gives dx from -t*aspect to t*aspect, and y from 0 to height gives dy
        // from t to -t. The centre pixel gives a ray along forward.
        const float dx = (fx / width - 0.5f) * 2.0f * (t * aspect);
        const float dy = (0.5f + fy / height) * 2.0f * t;
        origin = ((position + forward * near) + (right * dx) / scale) + (up * dy) / scale;
        direction = Math::VectorNormalize(origin - position);
        return;
    }
    // Every other type casts parallel rays along forward from near units behind the eye, shifted
    // in pixels: (0, 0) in an 800 by 600 window gives ox = -400 and oy = 300.
    const float ox = width * (fx / width - 0.5f);
    const float oy = height * (fy / height + 0.5f);
    origin = ((position - forward * near) + (right * ox) / scale) + (up * oy) / scale;
    direction = forward;
}

Vector Camera::getPointOnScreen(const Vector& point) const {
    Vector r = point - orientation.getPosition();
    r = Math::VectorTransform(r, getView());
    r = Math::VectorTransform(r, projection);
    if (type == PERSPECTIVE)
        r = r / Vector(r.z, r.z, 1, 1);
    // Clip x and y from -1 to 1 become 0 to width and height, so a y of -1 lands on the bottom
    // row.
    return Vector(width * (r.x + 1) / 2, height * (r.y + 1) / 2, 0, 0);
}

Math::Orientation Camera::getBillboard(const Vector& point) const {
    if (type == PERSPECTIVE) {
        const Vector d = point - orientation.getPosition();
        const Vector g = Math::VectorNormalize(Vector(d.x, d.y, 0, 0));
        // Turned about z toward the camera: a point straight along +y from the eye gives g = (0,
        // 1) and the axis (1, 0).
        return Math::Orientation(point, Vector(g.y, -g.x, 0, 0), Vector(0, 0, 1, 0), Vector(1, 1, 1, 0));
    }
    if (type != ORTHOGRAPHIC)
        return Math::Orientation::GUI;
    const Vector forward = orientation.getForward();
    const Vector g = Math::VectorNormalize(Vector(forward.x, forward.y, 0, 0));
    const float c = forward | g;
    // Seen nearly from above the height would blow up: it collapses instead.
    const Vector scaling = (c > -0.1f && c < 0.1f) ? Vector(1, 1, 0, 0) : Vector(1, 1, 1.0f / c, 0);
    // A c of 0.5 scales z by 2. GUI and POSTPROCESS already returned the fixed GUI frame above.
    return Math::Orientation(point, Vector(g.y, -g.x, 0, 0), Vector(0, 0, 1, 0), scaling);
}

} // namespace Render
} // namespace Engine
