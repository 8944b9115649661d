#pragma once
// The animated picture of a game object: named animations of eight directions of
// frames, texture layers, a shader and the vertex buffer of every frame's quad.
// Owns its animations; SpriteAnimation.h completes the nested parts.

#include "engine/core/RefCounted.h"
#include "engine/render/ShaderPtr.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/VertexBuffer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Engine {
namespace Graphics {

class SpriteManager;

class Sprite : public Engine::Core::RefCounted {
public:
    // Counter-clockwise in steps of 45 degrees; NO_DIRECTION names any other text.
    enum DirectionName : int32_t {
        RIGHT = 0,
        RIGHT_UP = 1,
        UP = 2,
        LEFT_UP = 3,
        LEFT = 4,
        LEFT_DOWN = 5,
        DOWN = 6,
        RIGHT_DOWN = 7,
        NO_DIRECTION = 9,
    };

    // The layer name that means a sprite's main image.
    static constexpr char DEFAULT_LAYER[] = "default";

    class Frame;
    class Direction;
    class Animation;

    // "(none)" for any value outside 0..7.
    static const char* getDirectionName(DirectionName direction);
    // Exact, case-sensitive; NO_DIRECTION when no name matches.
    static DirectionName getDirectionByName(const std::string& name);
    // Turns by an angle in degrees, counter-clockwise positive; the result is in 0..7.
    static DirectionName getDirectionRotated(DirectionName direction, float angle);

    explicit Sprite(const std::string& path);
    ~Sprite() override;

    // Deletes every animation, layer, the shader and the GL buffer; for a sprite no handle holds.
    void clear();
    // Writes every frame's quad into the vertex buffer and uploads it.
    bool finalize();

    bool hasAnimation(const std::string& name) const;
    void addAnimation(const std::string& name);
    // The named animation, else the default one (none when the sprite has no animation).
    const Animation* getAnimation(const std::string& name) const;
    Animation* getAnimation(const std::string& name);
    // An index at or past the end gives the last animation; the sprite must have one.
    const Animation* getAnimation(uint32_t index) const;
    Animation* getAnimation(uint32_t index);
    Animation* operator[](uint32_t index);
    // "" when the index is at or past the end.
    std::string getAnimationNameByIDX(uint32_t index) const;
    uint32_t getAnimationCount() const { return static_cast<uint32_t>(animations.size()); }
    uint32_t getLayerCount() const { return static_cast<uint32_t>(layers.size()); }
    void setDefaultAnimation(const std::string& name);
    const Animation* getDefaultAnimation() const { return defaultAnimation; }

    // The name is the sampler uniform the layer feeds when the sprite has a shader.
    void addLayer(const std::string& name, const Engine::Render::TexturePtr& texture);
    // The copy in the direction gets its quad appended to the vertex buffer.
    // A frame without an image (or whose image has no texture) is refused with
    // a FAIL line and the sprite stays as it was.
    void addFrame(Direction& direction, const Frame& frame);
    // Makes the animation when it is missing (not for a refused frame).
    void addFrame(const std::string& animationName, DirectionName direction, const Frame& frame);

    void setShader(const Engine::Render::ShaderPtr& shader);
    const Engine::Render::ShaderPtr& getShader() const { return shader; }

    void setName(const std::string& name) { this->name = name; }
    std::string getName() const { return name; }
    std::string getPath() const { return path; }
    const Engine::Render::VertexBuffer& getVertexBuffer() const { return vertexBuffer; }

private:
    // The loader appends a PNG sprite's texture to the layers directly.
    friend class SpriteManager;

    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // False when the frame's quad could not be appended.
    bool appendQuad(Frame& frame);
    // Logs the refusal of a frame without a texture to cut it from.
    static bool hasTexture(const Frame& frame);

    std::vector<Animation*> animations;
    std::map<std::string, Animation*> animationsByName;
    std::vector<Engine::Render::TexturePtr> layers;
    Animation* defaultAnimation = nullptr;
    Engine::Render::ShaderPtr shader;
    Engine::Render::VertexBuffer vertexBuffer;
    std::string path;
    std::string name;
};

} // namespace Graphics
} // namespace Engine
