/*
 * Builds placement frames and turns them into model matrices. The four-argument constructor
 * normalises the right and up it is given and derives forward from them; operator+ and interpolate
 * build their results through it, which is why their scale comes back as UNIT_SCALE. Both lookAt
 * forms rebuild all three axes in place and keep the stored scale.
 */
#include "engine/math/Orientation.h"

namespace Engine {
namespace Math {

namespace {

const Vector UNIT_SCALE(1, 1, 1, 0);

} // namespace

// Built in this order before the program's entry point.
const Orientation Orientation::FLAT_XY(Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(1, 1, 1, 0));
const Orientation Orientation::FLAT_XZ(Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, 0, 1, 0), Vector(1, 1, 1, 0));
const Orientation Orientation::FLAT_YZ(Vector(0, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(1, 1, 1, 0));
// Flipping up to -y flips forward too: up ^ right gives (0, 0, 1) here, against (0, 0, -1) for
// FLAT_XY.
const Orientation Orientation::GUI(Vector(0, 0, 0, 0), Vector(1, 0, 0, 0), Vector(0, -1, 0, 0), Vector(1, 1, 1, 0));

Orientation::Orientation() {}

Orientation::Orientation(const Vector& position, const Vector& right, const Vector& up, const Vector& scale)
    : position(position), right(VectorNormalize(right)), forward(VectorNormalize(up ^ right)),
      up(VectorNormalize(up)), scale(scale) {}

Orientation::Orientation(const Orientation& other) = default;

Orientation::~Orientation() {}

TMatrix Orientation::getMatrix() const {
    TMatrix translation(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector(position, 1.0f));
    TMatrix rotation(right * scale.x, up * scale.z, -forward * scale.y, Vector(0, 0, 0, 1));
    // Rotation and scale come before the translation, so the position itself is never scaled.
    return MatrixMultiply(rotation, translation);
}

Orientation Orientation::operator+(const Vector& offset) const {
    return Orientation(position + offset, right, up, UNIT_SCALE);
}

void Orientation::lookAt(const Vector& target, const Vector& eye, const Vector& upHint) {
    position = eye;
    up = VectorNormalize(upHint);
    forward = VectorNormalize(target - eye);
    // Recomputing up from right and forward makes the three axes orthogonal; an upHint parallel to
    // the view direction gives a zero cross product and NaN axes.
    right = VectorNormalize(forward ^ up);
    up = VectorNormalize(right ^ forward);
}

void Orientation::lookAt(const Vector& target, float yaw, float pitch, float distance, float) {
    float alpha = static_cast<float>((-yaw / 180.0f) * PI);
    float beta = static_cast<float>((-pitch / 180.0f) * PI);
    float sinAlpha, cosAlpha, sinBeta, cosBeta;
    sincos(alpha, sinAlpha, cosAlpha);
    sincos(beta, sinBeta, cosBeta);
    // With yaw 90 and pitch 0, alpha is -pi/2, so forward is (-1, 0, 0), right (0, 1, 0) and up
    // (0, 0, 1); the eye then sits at target + (distance, 0, 0).
    forward = VectorNormalize(Vector(sinAlpha * cosBeta, cosAlpha * cosBeta, sinBeta, 0));
    right = Vector(cosAlpha, -sinAlpha, 0, 0);
    up = VectorNormalize(right ^ forward);
    right = VectorNormalize(forward ^ up);
    position = target - forward * distance;
}

Orientation Orientation::interpolate(const Orientation& other, float t) const {
    // Only right and up are slerped; the constructor rebuilds forward from them.
    return Orientation(VectorLerp(position, other.position, t), VectorSlerp(right, other.right, t),
                       VectorSlerp(up, other.up, t), UNIT_SCALE);
}

} // namespace Math
} // namespace Engine
