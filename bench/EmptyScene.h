#pragma once
// The baseline scene: nothing drawn, so a frame is only the renderer's own
// clear, presentation and swap.

#include "Scene.h"

namespace Bench {

class EmptyScene : public Scene {
public:
    bool init() override { return true; }
    void advance(float dt) override { (void)dt; }
    void draw(float dt) override { (void)dt; }
    void clear() override {}
};

} // namespace Bench
