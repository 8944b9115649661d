#pragma once
// The shadowed GL texture bindings: the active unit and the texture bound on
// each unit, so that a bind already in place is not sent again. Every texture
// binding of the engine goes through it or puts back what it changed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {
namespace Render {

class TextureBindings {
public:
    static TextureBindings& getInstance();

    // Holds `units` units, none bound, unit 0 active; 0 units refuses every bind (no GL context).
    void reset(size_t units);
    // Binds the texture on the unit unless it is there already; a unit beyond the cache is refused.
    void bind(uint32_t unit, uint32_t textureName);
    // Forgets the texture on every unit and sends nothing; called before the texture
    // is deleted, so that a new texture given the same name is bound again.
    void unbind(uint32_t textureName);

    size_t getUnitCount() const { return bound.size(); }
    uint32_t getActiveUnit() const { return activeUnit; }
    // The texture the cache holds for the unit; 0 for none or a unit beyond the cache.
    uint32_t getBound(uint32_t unit) const { return unit < bound.size() ? bound[unit] : 0; }

private:
    TextureBindings() {}
    TextureBindings(const TextureBindings&) = delete;
    TextureBindings& operator=(const TextureBindings&) = delete;

    uint32_t activeUnit = 0;
    std::vector<uint32_t> bound;
};

} // namespace Render
} // namespace Engine
