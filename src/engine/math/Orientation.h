#pragma once
// The placement frame of every drawable and of the camera's eye: a position,
// three unit axes and a per-axis scale, turned into a row-vector model matrix.

#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"

namespace Engine {
namespace Math {

class Orientation {
public:
    // Zero position, axes and scale.
    Orientation();
    // The axes are normalised and forward is normalize(up ^ right); scale.x
    // goes along right, scale.y along forward and scale.z along up.
    Orientation(const Vector& position, const Vector& right, const Vector& up, const Vector& scale);
    Orientation(const Orientation& other);
    Orientation& operator=(const Orientation& other) = default;
    virtual ~Orientation();

    Vector getPosition() const { return position; }
    Vector getRight() const { return right; }
    Vector getForward() const { return forward; }
    Vector getUp() const { return up; }

    // Row-vector convention: the model's x, y and z go onto right, up and
    // -forward with their scales, and the translation stands in row 3.
    TMatrix getMatrix() const;

    // This frame moved by offset, axes rebuilt and the scale reset to (1, 1, 1, 0).
    Orientation operator+(const Vector& offset) const;

    // Puts the frame at eye looking at target; the scale stays.
    void lookAt(const Vector& target, const Vector& eye, const Vector& up);
    // Orbits target at distance, yaw and pitch in degrees; with both 0 the
    // frame looks along +y with +z up. The last argument is not read.
    void lookAt(const Vector& target, float yaw, float pitch, float distance, float unused);

    // This frame at t = 0, other at t = 1; the scale is reset to (1, 1, 1, 0).
    Orientation interpolate(const Orientation& other, float t) const;

    static const Orientation FLAT_XY;
    static const Orientation FLAT_XZ;
    static const Orientation FLAT_YZ;
    // Screen space with y growing downwards.
    static const Orientation GUI;

private:
    Vector position;
    Vector right;
    Vector forward;
    Vector up;
    Vector scale;
};

} // namespace Math
} // namespace Engine
