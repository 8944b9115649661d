/*
 * Draws the loading image at a fixed spot in the GUI render mode over the frame, then ends the
 * frame in the GUI or normal mode as the GuiOverlay option says. draw shows nothing until init has
 * made the texture, and after clear.
 */
#include "GuiPicture.h"

#include "engine/math/Orientation.h"
#include "engine/render/Render.h"
#include "engine/render/Texture.h"

#include <string>

namespace Bench {

namespace {

// Off the centre, so that it overlaps the scene's targets and its corner.
constexpr float PICTURE_X = 100.0f;
constexpr float PICTURE_Y = 150.0f;

} // namespace

bool GuiPicture::init() {
    texture = Engine::Render::TexturePtr(std::string("data/image/loading.png"));
    return static_cast<bool>(texture);
}

void GuiPicture::draw(GuiOverlay overlay) {
    if (overlay == GuiOverlay::NONE || !texture)
        return;
    Engine::Render::Render& render = *Engine::Render::getInstance();
    render.setRenderMode(Engine::Render::GUI);
    render.draw(Engine::Math::Orientation::GUI + Engine::Math::Vector(PICTURE_X, PICTURE_Y, 0.0f, 0.0f), texture);
    // With END_GUI the renderer is left in the GUI mode.
    if (overlay == GuiOverlay::END_NORMAL)
        render.setRenderMode(Engine::Render::NORMAL);
}

void GuiPicture::clear() {
    texture = Engine::Render::TexturePtr();
}

} // namespace Bench
