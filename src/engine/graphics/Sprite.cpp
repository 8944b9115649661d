/*
 * Maps direction names and turning angles to the eight directions, and holds a sprite's
 * animations, layers, shader and vertex buffer. The sprite owns its animations: the vector holds
 * each pointer once and the name map shares them, so only clear, which the destructor calls,
 * deletes them. Sprite::addFrame appends a frame's quad at once, while finalize walks every frame,
 * records each quad's index and then uploads the buffer.
 */
#include "engine/graphics/Sprite.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/SpriteAnimation.h"
#include "engine/math/Orientation.h"
#include "engine/render/Texture.h"

#include <cmath>

namespace Engine {
namespace Graphics {

namespace {

// In enum order, so an enum value indexes its own name and a position found by name converts
// straight back.
const char* const DIRECTION_NAMES[Sprite::Animation::DIRECTION_COUNT] = {
    "right", "right-up", "up", "left-up", "left", "left-down", "down", "right-down",
};

} // namespace

const char* Sprite::getDirectionName(DirectionName direction) {
    if (direction < 0 || direction >= Animation::DIRECTION_COUNT)
        return "(none)";
    return DIRECTION_NAMES[direction];
}

Sprite::DirectionName Sprite::getDirectionByName(const std::string& name) {
    // The first exact match wins; "Right" gives NO_DIRECTION.
    for (int i = 0; i < Animation::DIRECTION_COUNT; ++i) {
        if (name == DIRECTION_NAMES[i])
            return static_cast<DirectionName>(i);
    }
    return NO_DIRECTION;
}

Sprite::DirectionName Sprite::getDirectionRotated(DirectionName direction, float angle) {
    // Each direction owns the 45 degrees centred on it; rounding down (not toward
    // zero) keeps clockwise turns past direction 0 in the right sector.
    float turned = static_cast<float>(direction) + 2.0f * (0.5f + (angle - 22.5f) / 90.0f);
    // A NaN or infinite angle leaves the direction unchanged.
    if (!std::isfinite(turned))
        return direction;
    // Reduced before the integer conversion, so any angle stays in 0..7.
    float sector = std::fmod(std::floor(turned), static_cast<float>(Animation::DIRECTION_COUNT));
    // From RIGHT by -30 degrees, turned is about -0.17, floor gives -1, fmod keeps that sign and
    // adding 8 makes 7, RIGHT_DOWN.
    if (sector < 0.0f)
        sector += Animation::DIRECTION_COUNT;
    // From RIGHT by 90 degrees, turned is 2.5 and the sector 2, UP; by exactly 22.5 it is 1,
    // RIGHT_UP.
    return static_cast<DirectionName>(static_cast<int>(sector));
}

Sprite::Sprite(const std::string& path) : path(path) {}

Sprite::~Sprite() {
    clear();
}

// The name map and defaultAnimation share the deleted pointers, so they are emptied too.
void Sprite::clear() {
    for (Animation* animation : animations)
        delete animation;
    animations.clear();
    animationsByName.clear();
    layers.clear();
    defaultAnimation = nullptr;
    shader = Engine::Render::ShaderPtr();
    vertexBuffer.clear();
}

// Visits animations in insertion order, directions 0 to 7 and frames in play order; the first
// failed quad stops the walk and leaves the later frames unindexed.
bool Sprite::finalize() {
    LOG_INFO("Sprite.finalize: Wgrywanie klatek do bufora...");
    for (Animation* animation : animations) {
        for (int d = 0; d < Animation::DIRECTION_COUNT; ++d) {
            Direction& direction = animation->getDirection(static_cast<DirectionName>(d));
            for (uint32_t f = 0; f < direction.getFrameCount(); ++f) {
                if (!appendQuad(direction.getFrame(f))) {
                    LOG_FAIL("Sprite.finalize: Nie udalo sie wgrac klatek do bufora");
                    return false;
                }
            }
        }
    }
    LOG_INFO("Sprite.finalize: Finalizowanie bufora...");
    if (!vertexBuffer.finalize()) {
        LOG_FAIL("Sprite.finalize: Nie udalo sie wgrac klatek do bufora");
        return false;
    }
    LOG_OK("Sprite.finalize: Klatki wgrane do bufora");
    return true;
}

bool Sprite::appendQuad(Frame& frame) {
    // The buffer's size before drawing is where this quad starts, so it is recorded first.
    frame.setVBOIndex(vertexBuffer.getSize());
    return vertexBuffer.draw(Engine::Math::Orientation::FLAT_XY + frame.getOffset(), frame.getImage());
}

// A frame drawn from no texture has no quad to append.
bool Sprite::hasTexture(const Frame& frame) {
    const ImagePtr& image = frame.getImage();
    if (image && image->getTexture())
        return true;
    LOG_FAIL("Sprite.addFrame: Klatka nie ma rysunku, nie zostala dodana");
    return false;
}

bool Sprite::hasAnimation(const std::string& name) const {
    return animationsByName.find(name) != animationsByName.end();
}

void Sprite::addAnimation(const std::string& name) {
    // An existing name keeps its animation and its frames.
    if (hasAnimation(name))
        return;
    Animation* animation = new Animation();
    animations.push_back(animation);
    animationsByName[name] = animation;
    if (!defaultAnimation)
        defaultAnimation = animation;
}

const Sprite::Animation* Sprite::getAnimation(const std::string& name) const {
    auto found = animationsByName.find(name);
    // The result is null on a sprite without animations; hasAnimation tells a miss apart from the
    // default.
    if (found == animationsByName.end())
        return defaultAnimation;
    return found->second;
}

Sprite::Animation* Sprite::getAnimation(const std::string& name) {
    auto found = animationsByName.find(name);
    if (found == animationsByName.end())
        return defaultAnimation;
    return found->second;
}

const Sprite::Animation* Sprite::getAnimation(uint32_t index) const {
    if (index >= animations.size())
        return animations.back();
    return animations[index];
}

Sprite::Animation* Sprite::getAnimation(uint32_t index) {
    if (index >= animations.size())
        return animations.back();
    return animations[index];
}

Sprite::Animation* Sprite::operator[](uint32_t index) {
    return getAnimation(index);
}

std::string Sprite::getAnimationNameByIDX(uint32_t index) const {
    if (index >= animations.size())
        return "";
    // Found by scanning the map for the animation's pointer, so each call walks the names.
    for (const auto& entry : animationsByName) {
        if (entry.second == animations[index])
            return entry.first;
    }
    return "";
}

void Sprite::setDefaultAnimation(const std::string& name) {
    auto found = animationsByName.find(name);
    if (found != animationsByName.end())
        defaultAnimation = found->second;
}

void Sprite::addLayer(const std::string& name, const Engine::Render::TexturePtr& texture) {
    if (!texture)
        return;
    for (const Engine::Render::TexturePtr& layer : layers) {
        // Handles are compared, so the same texture under a second name is refused and that name
        // feeds no uniform.
        if (layer == texture) {
            LOG_WARN("Sprite.addLayer: Zduplikowana warstwa (\"{}\")", texture->getName());
            return;
        }
    }
    layers.push_back(texture);
    // The layer's name is the sampler uniform it feeds; a shader set later does not see it.
    if (shader)
        shader.uniform(name, texture);
}

void Sprite::addFrame(Direction& direction, const Frame& frame) {
    if (!hasTexture(frame))
        return;
    direction.addFrame(frame);
    // The quad goes to the copy stored in the direction, its last frame, so the VBO index lands
    // there.
    appendQuad(direction.getFrame(direction.getFrameCount() - 1));
}

void Sprite::addFrame(const std::string& animationName, DirectionName direction, const Frame& frame) {
    // Checked first, so that a refused frame makes no animation either.
    if (!hasTexture(frame))
        return;
    addAnimation(animationName);
    // addAnimation ignores an existing name, so this finds either the existing animation or the
    // one just made.
    Animation* animation = animationsByName[animationName];
    addFrame(animation->getDirection(direction), frame);
}

void Sprite::setShader(const Engine::Render::ShaderPtr& newShader) {
    shader = newShader;
}

} // namespace Graphics
} // namespace Engine
