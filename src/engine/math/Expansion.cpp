#include "engine/math/Expansion.h"

#include <cmath>
#include <cstdlib>

namespace Engine {
namespace Math {

namespace {

// a + b = sum + error exactly, for any two finite doubles whose sum does not overflow.
void twoSum(double a, double b, double& sum, double& error) {
    sum = a + b;
    double bVirtual = sum - a;
    double aVirtual = sum - bVirtual;
    error = (a - aVirtual) + (b - bVirtual);
}

// a * b = product + error exactly, unless the error falls below the smallest double.
void twoProduct(double a, double b, double& product, double& error) {
    product = a * b;
    error = std::fma(a, b, -product);
}

} // namespace

Expansion::Expansion(double value) {
    *this += value;
}

// Grows the expansion by one double, keeping its terms in increasing magnitude
// and dropping zero terms, so the last term carries the sign.
Expansion& Expansion::operator+=(double value) {
    int kept = 0;
    double carry = value;
    for (int i = 0; i < count; ++i) {
        double sum = 0;
        double error = 0;
        twoSum(carry, terms[i], sum, error);
        carry = sum;
        if (error != 0) {
            terms[kept++] = error;
        }
    }
    if (carry != 0) {
        // Overflowing the storage would silently drop part of the value.
        if (kept == CAPACITY) {
            std::abort();
        }
        terms[kept++] = carry;
    }
    count = kept;
    return *this;
}

Expansion Expansion::operator+(const Expansion& other) const {
    Expansion result = *this;
    for (int i = 0; i < other.count; ++i) {
        result += other.terms[i];
    }
    return result;
}

Expansion Expansion::operator-() const {
    Expansion result = *this;
    for (int i = 0; i < count; ++i) {
        result.terms[i] = -terms[i];
    }
    return result;
}

Expansion Expansion::operator-(const Expansion& other) const {
    return *this + (-other);
}

Expansion Expansion::scaled(double factor) const {
    Expansion result;
    for (int i = 0; i < count; ++i) {
        double product = 0;
        double error = 0;
        twoProduct(terms[i], factor, product, error);
        result += error;
        result += product;
    }
    return result;
}

Expansion Expansion::operator*(const Expansion& other) const {
    Expansion result;
    for (int i = 0; i < other.count; ++i) {
        result = result + scaled(other.terms[i]);
    }
    return result;
}

int Expansion::sign() const {
    if (count == 0) {
        return 0;
    }
    return terms[count - 1] > 0 ? 1 : -1;
}

} // namespace Math
} // namespace Engine
