#pragma once
// One scene of the benchmark: what it loads, how it moves between frames and
// what it draws into each frame before the renderer presents it.

namespace Bench {

class Scene {
public:
    virtual ~Scene() {}

    // Loads what the scene draws, with the renderer running; false when
    // something it needs could not be made.
    virtual bool init() = 0;
    // Moves the scene on by dt seconds. Kept apart from `draw` so that the
    // allocation count covers the draw path only, not a target's respawn.
    virtual void advance(float dt) = 0;
    // The frame's own work before presentation: GUI windows and draw calls.
    virtual void draw(float dt) = 0;
    // Releases what `init` took, while the GL context still exists.
    virtual void clear() = 0;
};

} // namespace Bench
