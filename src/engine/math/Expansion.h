#pragma once
// An exact real number held as a short sum of doubles whose bits do not
// overlap (a floating-point expansion): sums and products are exact as long
// as no partial product leaves the range of double. Fixed storage, no allocation.

namespace Engine {
namespace Math {

class Expansion {
public:
    Expansion() {}
    explicit Expansion(double value);

    // Exact sum, difference and product. The result holds at most CAPACITY
    // terms: products of two sums of a handful of floats fit with room to spare.
    Expansion operator+(const Expansion& other) const;
    Expansion operator-(const Expansion& other) const;
    Expansion operator*(const Expansion& other) const;
    Expansion operator-() const;
    Expansion& operator+=(double value);

    // -1, 0 or +1: the sign of the exact value.
    int sign() const;

    static constexpr int CAPACITY = 64;

private:
    Expansion scaled(double factor) const;

    double terms[CAPACITY] = {};
    int count = 0;
};

} // namespace Math
} // namespace Engine
