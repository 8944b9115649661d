#include "engine/math/predicates.h"

#include "engine/math/Expansion.h"

#include <cmath>
#include <cstdint>
#include <utility>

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

// Relative bound on the rounding of (ax - cx)(by - cy) - (ay - cy)(bx - cx) in
// double, about 3.33e-16, raised so that it also covers the absolute error (at
// most 2^-1075) of a product that falls among the subnormals, as long as the
// products' magnitudes sum to at least DOUBLE_FILTER_FLOOR.
constexpr double DOUBLE_FILTER_BOUND = 4e-16;
constexpr double DOUBLE_FILTER_FLOOR = 0x1p-900;

// The sign when double arithmetic proves it, else 2: close to the line, tiny
// or overflowing products, non-finite input.
int filteredSign(const TVector<double>& a, const TVector<double>& b, const TVector<double>& c) {
    double left = (a.x - c.x) * (b.y - c.y);
    double right = (a.y - c.y) * (b.x - c.x);
    double det = left - right;
    double magnitude = std::fabs(left) + std::fabs(right);
    // An overflow makes the magnitude infinite and a NaN fails every comparison.
    if (magnitude >= DOUBLE_FILTER_FLOOR && std::fabs(det) > DOUBLE_FILTER_BOUND * magnitude) {
        return signOf(det);
    }
    return 2;
}

// A term of a sum held as mantissa * 2^exponent with 0.5 <= |mantissa| < 1, so
// that products of doubles anywhere in their range keep every bit.
struct ScaledTerm {
    double mantissa;
    int exponent;
};

// Up to six products of two doubles, each split into two terms.
struct ScaledSum {
    ScaledTerm terms[12];
    int count = 0;

    void addTerm(double value, int exponent) {
        if (value == 0) {
            return;
        }
        int own = 0;
        double mantissa = std::frexp(value, &own);
        terms[count++] = {mantissa, exponent + own};
    }

    // x * y exactly: the mantissas' product is exact as a rounded product and
    // its error, and the exponents add as integers, beyond the range of double.
    void addProduct(double x, double y) {
        if (x == 0 || y == 0) {
            return;
        }
        int ex = 0;
        int ey = 0;
        double mx = std::frexp(x, &ex);
        double my = std::frexp(y, &ey);
        double product = mx * my;
        addTerm(product, ex + ey);
        addTerm(std::fma(mx, my, -product), ex + ey);
    }

    int sign();
};

// Terms closer than this in exponent are summed together; across a wider gap
// a nonzero upper sum, a multiple of 2^(lowest exponent - 53), outweighs all
// of the at most 12 lower terms, each under 2^(lowest exponent - GAP).
constexpr int TERM_GAP = 64;

// The sign of the exact sum: terms from the largest down, grouped where their
// exponents lie close; the first group that does not cancel decides. A group
// spans at most 11 gaps, so it is summed in an expansion after scaling its top
// term to 1 without any term falling below the normal doubles.
int ScaledSum::sign() {
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && terms[j].exponent > terms[j - 1].exponent; --j) {
            std::swap(terms[j], terms[j - 1]);
        }
    }
    int group = 0;
    while (group < count) {
        int top = terms[group].exponent;
        Expansion sum(terms[group].mantissa);
        int next = group + 1;
        for (; next < count && terms[next].exponent >= terms[next - 1].exponent - TERM_GAP; ++next) {
            sum += std::ldexp(terms[next].mantissa, terms[next].exponent - top);
        }
        if (sum.sign() != 0) {
            return sum.sign();
        }
        group = next;
    }
    return 0;
}

// The turn's sign from exact sums of floats: the slow path, out of line so
// that the filter's path stays short.
[[gnu::noinline]] int exactSign(const Vector& a, const Vector& b, const Vector& c, const Vector& plus,
                                const Vector& minus) {
    Expansion ex1 = exactSum(b.x, -static_cast<double>(a.x), 0, 0);
    Expansion ey1 = exactSum(b.y, -static_cast<double>(a.y), 0, 0);
    Expansion ex2 = exactSum(c.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(a.x));
    Expansion ey2 = exactSum(c.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(a.y));
    return (ex1 * ey2 - ey1 * ex2).sign();
}

// The determinant expanded into ax (by - cy) + bx (cy - ay) + cx (ay - by):
// products of the coordinates themselves, as a difference of doubles far
// apart in size is not a double.
int exactSign(const TVector<double>& a, const TVector<double>& b, const TVector<double>& c) {
    ScaledSum sum;
    sum.addProduct(a.x, b.y);
    sum.addProduct(-a.x, c.y);
    sum.addProduct(b.x, c.y);
    sum.addProduct(-b.x, a.y);
    sum.addProduct(c.x, a.y);
    sum.addProduct(-c.x, b.y);
    return sum.sign();
}

// The projection's sign from exact sums: the slow path, out of line.
[[gnu::noinline]] int exactProjectionSign(const Vector& direction, const Vector& from, const Vector& to,
                                          const Vector& plus, const Vector& minus) {
    Expansion dx = exactSum(to.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(from.x));
    Expansion dy = exactSum(to.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(from.y));
    return (dx * Expansion(direction.x) + dy * Expansion(direction.y)).sign();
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
    // Non-finite input always fails the filter, so the check costs nothing on the fast path.
    if (!finiteInPlane(a) || !finiteInPlane(b) || !finiteInPlane(c) || !finiteInPlane(plus) || !finiteInPlane(minus)) {
        return 0;
    }
    return exactSign(a, b, c, plus, minus);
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
    int sign = filteredSign(a, b, c);
    if (sign != 2) {
        return sign;
    }
    if (!finiteInPlane(a) || !finiteInPlane(b) || !finiteInPlane(c)) {
        return 0;
    }
    return exactSign(a, b, c);
}

// Relative bound on the rounding of dx * ex + dy * ey in double, where dx and
// dy are sums of four floats: each sum is off by at most 3 units of the last
// place of its magnitude, each product and the final sum by one more; doubled
// for margin. Products of a float and a sum of floats never fall among the
// subnormal doubles, so no absolute term is needed.
constexpr double PROJECTION_FILTER_BOUND = 2e-15;

int projectionSign(const Vector& direction, const Vector& from, const Vector& to, const Vector& plus,
                   const Vector& minus) {
    RoundedSum dx = roundedSum(to.x, plus.x, -static_cast<double>(minus.x), -static_cast<double>(from.x));
    RoundedSum dy = roundedSum(to.y, plus.y, -static_cast<double>(minus.y), -static_cast<double>(from.y));
    double ex = direction.x;
    double ey = direction.y;
    double value = dx.value * ex + dy.value * ey;
    double bound = PROJECTION_FILTER_BOUND * (dx.magnitude * std::fabs(ex) + dy.magnitude * std::fabs(ey));
    // Non-finite input makes the bound infinite or NaN and so fails here.
    if (std::fabs(value) > bound || (value == 0 && bound == 0)) {
        return signOf(value);
    }
    if (!finiteInPlane(direction) || !finiteInPlane(from) || !finiteInPlane(to) || !finiteInPlane(plus) || !finiteInPlane(minus)) {
        return 0;
    }
    return exactProjectionSign(direction, from, to, plus, minus);
}

namespace Detail {

int exactSumSign(float a, float plus, float b) {
    return projectionSign(Vector(1, 0), Vector(b, 0), Vector(a, 0), Vector(plus, 0));
}

} // namespace Detail

} // namespace Math
} // namespace Engine
