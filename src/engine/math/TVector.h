#pragma once
// Four components of one numeric type: the engine's value for points,
// directions, sizes, velocities and colours, with its free functions,
// operators and the fmt text form of the float vector.

#include "engine/math/mathconstants.h"

#include <fmt/format.h>

#include <cmath>
#include <initializer_list>
#include <type_traits>

namespace Engine {
namespace Math {

template <typename T>
class TVector {
public:
    T x;
    T y;
    T z;
    T w;

    explicit constexpr TVector(T x = 0, T y = 0, T z = 0, T w = 0) : x(x), y(y), z(z), w(w) {}

    // A point with w given (usually 1) out of a position.
    constexpr TVector(const TVector& v, T w) : x(v.x), y(v.y), z(v.z), w(w) {}

    // Values beyond the fourth all land in w, so the last one given wins there.
    TVector(std::initializer_list<T> values) : x(0), y(0), z(0), w(0) {
        int index = 0;
        for (T value : values) {
            (*this)[index++] = value;
        }
    }

    TVector(const TVector&) = default;
    TVector& operator=(const TVector&) = default;

    // Every index other than 0, 1 and 2 (negative ones included) reaches w.
    T& operator[](int index) {
        switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: return w;
        }
    }

    const T& operator[](int index) const {
        switch (index) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: return w;
        }
    }
};

typedef TVector<float> Vector;

template <typename T>
TVector<T> VectorAdd(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

template <typename T>
TVector<T> VectorSubtract(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

template <typename T>
TVector<T> VectorMultiply(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// No zero check: a float division by zero gives an infinity or NaN.
template <typename T>
TVector<T> VectorDivide(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x / b.x, a.y / b.y, a.z / b.z, a.w / b.w);
}

template <typename T>
TVector<T> VectorReplicate(T s) {
    return TVector<T>(s, s, s, s);
}

// Summed in the component type, then converted, for every component type.
template <typename T>
float VectorDot(const TVector<T>& a, const TVector<T>& b) {
    T sum = a.x * b.x;
    sum += a.y * b.y;
    sum += a.z * b.z;
    sum += a.w * b.w;
    return static_cast<float>(sum);
}

template <typename T>
float VectorLengthSqr(const TVector<T>& a) {
    return VectorDot(a, a);
}

inline float VectorLength(const TVector<float>& a) {
    float sum = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
    return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

// w counts in the length and is divided too; a zero vector gives NaN.
inline TVector<float> VectorNormalize(const TVector<float>& a) {
    double length = VectorLength(a);
    return TVector<float>(static_cast<float>(a.x / length), static_cast<float>(a.y / length),
                          static_cast<float>(a.z / length), static_cast<float>(a.w / length));
}

// Right-handed cross product of x, y and z; w is always 0.
template <typename T>
TVector<T> VectorCross(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0);
}

// Ties and NaN take b's component.
template <typename T>
TVector<T> VectorMin(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z,
                      a.w < b.w ? a.w : b.w);
}

// Ties and NaN take b's component.
template <typename T>
TVector<T> VectorMax(const TVector<T>& a, const TVector<T>& b) {
    return TVector<T>(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z,
                      a.w > b.w ? a.w : b.w);
}

template <typename T>
TVector<T> VectorClamp(const TVector<T>& lo, const TVector<T>& v, const TVector<T>& hi) {
    return VectorMin(hi, VectorMax(lo, v));
}

template <typename T>
TVector<T> operator+(const TVector<T>& a, const TVector<T>& b) {
    return VectorAdd(a, b);
}

template <typename T>
TVector<T> operator-(const TVector<T>& a, const TVector<T>& b) {
    return VectorSubtract(a, b);
}

template <typename T>
TVector<T> operator-(const TVector<T>& a) {
    return TVector<T>(-a.x, -a.y, -a.z, -a.w);
}

// Returns a copy of the new value, not a reference.
template <typename T>
TVector<T> operator+=(TVector<T>& a, const TVector<T>& b) {
    a = VectorAdd(a, b);
    return a;
}

template <typename T>
TVector<T> operator^(const TVector<T>& a, const TVector<T>& b) {
    return VectorCross(a, b);
}

template <typename T>
float operator|(const TVector<T>& a, const TVector<T>& b) {
    return VectorDot(a, b);
}

// The scalar is converted to the component type first: an int vector times 0.9 is zero.
template <typename T, typename S, typename = std::enable_if_t<std::is_arithmetic<S>::value>>
TVector<T> operator*(const TVector<T>& a, S s) {
    return VectorMultiply(a, VectorReplicate(static_cast<T>(s)));
}

inline TVector<float> operator/(const TVector<float>& a, float s) {
    return VectorDivide(a, VectorReplicate(s));
}

inline TVector<float> operator/(const TVector<float>& a, const TVector<float>& b) {
    return VectorDivide(a, b);
}

template <typename T>
TVector<T> VectorLerp(const TVector<T>& a, const TVector<T>& b, float t) {
    return a + (b - a) * t;
}

// Spherical interpolation of unit vectors; (nearly) parallel or opposite
// vectors have no plane to turn in, so they give the start vector.
inline TVector<float> VectorSlerp(const TVector<float>& a, const TVector<float>& b, float t) {
    float d = a | b;
    TVector<float> across = b - a * d;
    if (d >= 1.0f || d <= -1.0f || VectorLengthSqr(across) < 1e-10f) {
        return a;
    }
    float theta = static_cast<float>(std::acos(static_cast<double>(d)) * t);
    TVector<float> u = VectorNormalize(across);
    float c = static_cast<float>(std::cos(static_cast<double>(theta)));
    float s = static_cast<float>(std::sin(static_cast<double>(theta)));
    return a * c + u * s;
}

} // namespace Math
} // namespace Engine

// The vector's text form in fmt fields: "{}" writes four components with four
// digits after the point, each right-aligned in 10 columns, in brackets;
// "{:2.1}" writes two components with one digit.
template <>
struct fmt::formatter<Engine::Math::TVector<float>> {
    int componentCount = 4;
    int precision = 4;

    constexpr auto parse(format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        auto end = ctx.end();
        if (it != end && *it >= '1' && *it <= '4') {
            componentCount = *it - '0';
            ++it;
        }
        // The closing brace is never taken as the precision digit: it ends the field.
        if (it != end && *it == '.') {
            ++it;
            if (it != end && *it != '}') {
                if (*it >= '0' && *it <= '9') {
                    precision = *it - '0';
                }
                ++it;
            }
        }
        while (it != end && *it != '}') {
            ++it;
        }
        return it;
    }

    template <typename FormatContext>
    auto format(const Engine::Math::TVector<float>& v, FormatContext& ctx) const -> decltype(ctx.out()) {
        auto out = ctx.out();
        *out++ = '[';
        for (int i = 0; i < componentCount; ++i) {
            if (i > 0) {
                *out++ = ' ';
            }
            // Explicitly right-aligned: fmt puts inf and nan on the left by default.
            out = fmt::format_to(out, "{:>{}.{}f}", v[i], 10, precision);
        }
        *out++ = ']';
        return out;
    }
};
