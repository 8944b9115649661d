#pragma once
// A picture drawn in the renderer's GUI render mode, which the presentation
// lays over the game picture; the frame then ends in the GUI mode or back in
// the normal mode, as the benchmark's options say.

#include "BenchOptions.h"

#include "engine/render/TexturePtr.h"

namespace Bench {

class GuiPicture {
public:
    // Takes the loading image; false when it could not be made.
    bool init();
    // Draws after the scene, when the options ask for it.
    void draw(GuiOverlay overlay);
    // Releases the texture while the GL context still exists.
    void clear();

private:
    Engine::Render::TexturePtr texture;
};

} // namespace Bench
