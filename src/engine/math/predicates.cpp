#include "engine/math/predicates.h"

#include "engine/math/Expansion.h"

#include <cmath>
#include <cstdint>

namespace Engine {
namespace Math {

namespace {

// Every float is a multiple of 2^-149 below 2^128, so sums of a few floats and
// their products are multiples of 2^-298 below 2^262: in double they never
// underflow or overflow, and the expansions below stay exact.
Expansion exactSum(double a, double b, double c, double d) {
    Expansion sum(a);
    sum += b;
    sum += c;
    sum += d;
    return sum;
}

int signOf(double value) {
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// Relative bound on the rounding of a product difference of sums of up to four
// terms, each summed in double: about 8 units of the last place, doubled for margin.
constexpr double FILTER_BOUND = 2e-15;

struct RoundedSum {
    double value;
    double magnitude;
};

RoundedSum roundedSum(double a, double b, double c, double d) {
    return {((a + b) + c) + d, ((std::fabs(a) + std::fabs(b)) + std::fabs(c)) + std::fabs(d)};
}

// x1 * y2 - y1 * x2 in double; the sign when the bound proves it, else 2.
int filteredSign(const RoundedSum& x1, const RoundedSum& y2, const RoundedSum& y1, const RoundedSum& x2) {
    double det = x1.value * y2.value - y1.value * x2.value;
    double bound = FILTER_BOUND * (x1.magnitude * y2.magnitude + y1.magnitude * x2.magnitude);
    if (std::fabs(det) > bound || (det == 0 && bound == 0)) {
        return signOf(det);
    }
    return 2;
}

} // namespace

int orientation(const Vector& a, const Vector& b, const Vector& c, const Vector& plus, const Vector& minus) {
    RoundedSum x1 = roundedSum(b.x, -static_cast<double>(a.x), 0, 0);
    RoundedSum y1 = roundedSum(b.y, -static_cast<double>(a.y), 0, 0);
    RoundedSum x2 = roundedSum(c.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(a.x));
    RoundedSum y2 = roundedSum(c.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(a.y));
    int sign = filteredSign(x1, y2, y1, x2);
    if (sign != 2) {
        return sign;
    }
    Expansion ex1 = exactSum(b.x, -static_cast<double>(a.x), 0, 0);
    Expansion ey1 = exactSum(b.y, -static_cast<double>(a.y), 0, 0);
    Expansion ex2 = exactSum(c.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(a.x));
    Expansion ey2 = exactSum(c.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(a.y));
    return (ex1 * ey2 - ey1 * ex2).sign();
}

int orientation(const TVector<int>& a, const TVector<int>& b, const TVector<int>& c) {
    __int128 x1 = static_cast<int64_t>(b.x) - a.x;
    __int128 y1 = static_cast<int64_t>(b.y) - a.y;
    __int128 x2 = static_cast<int64_t>(c.x) - a.x;
    __int128 y2 = static_cast<int64_t>(c.y) - a.y;
    __int128 det = x1 * y2 - y1 * x2;
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

int orientation(const TVector<double>& a, const TVector<double>& b, const TVector<double>& c) {
    Expansion x1 = Expansion(b.x) - Expansion(a.x);
    Expansion y1 = Expansion(b.y) - Expansion(a.y);
    Expansion x2 = Expansion(c.x) - Expansion(a.x);
    Expansion y2 = Expansion(c.y) - Expansion(a.y);
    return (x1 * y2 - y1 * x2).sign();
}

int projectionSign(const Vector& direction, const Vector& from, const Vector& to, const Vector& plus,
                   const Vector& minus) {
    Expansion dx = exactSum(to.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(from.x));
    Expansion dy = exactSum(to.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(from.y));
    return (dx * Expansion(direction.x) + dy * Expansion(direction.y)).sign();
}

} // namespace Math
} // namespace Engine
