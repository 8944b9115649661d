#pragma once
// Whole numbers as picture files store them, read from bytes already in memory.

#include <cstdint>

namespace Engine {
namespace Graphics {

inline uint32_t readBe32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline uint32_t readLe32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace Graphics
} // namespace Engine
