#pragma once
// The singleton that makes every sprite: loads XML sprite definitions and single
// PNG images, checks and finalizes them, caches them by path and deletes each
// when its last handle goes.

#include "engine/core/ResourceManager.h"
#include "engine/graphics/SpriteAnimation.h"

#include <string>
#include <unordered_map>

class TiXmlElement;

namespace Engine {
namespace Graphics {

class SpritePtr;

class SpriteManager : public Engine::Core::ResourceManager<SpriteManager, Sprite> {
public:
    static constexpr const char* TAG_SPRITE = "sprite";
    static constexpr const char* TAG_IMAGE = "image";
    static constexpr const char* TAG_ANIMATION = "animation";
    static constexpr const char* TAG_DIRECTION = "direction";
    static constexpr const char* TAG_FRAME = "frame";
    static constexpr const char* TAG_POINT = "point";
    static constexpr const char* ATTR_NAME = "name";
    static constexpr const char* ATTR_SHADER = "shader";
    static constexpr const char* ATTR_FPS = "fps";
    static constexpr const char* ATTR_LOOPTO = "loopto";
    static constexpr const char* ATTR_OFFSET_X = "offsetx";
    static constexpr const char* ATTR_OFFSET_Y = "offsety";
    static constexpr const char* ATTR_X = "x";
    static constexpr const char* ATTR_Y = "y";
    static constexpr const char* ATTR_W = "w";
    static constexpr const char* ATTR_H = "h";
    // A sprite file nests five levels; the XML parser recurses once per level,
    // and at this depth it stays far inside the stack, also in a sanitizer build.
    static constexpr int MAX_XML_DEPTH = 256;
    // A sprite element has at most six attributes; the XML parser compares
    // each attribute's name with every earlier one of its element, so that
    // this limit bounds its time per byte.
    static constexpr int MAX_XML_ATTRIBUTES = 256;

    static SpriteManager& getInstance();

    // The sprite loaded earlier under this exact path, or a newly loaded one
    // (".xml" or ".png"); an empty handle when it cannot be loaded. Needs the GL context.
    SpritePtr get(const std::string& path);

    // True when the sprite has an animation and every animation has a frame.
    bool isValid(Sprite& sprite);
    // Fill an empty sprite; a partly filled sprite is left behind on failure.
    bool getFromXML(Sprite& sprite, const std::string& path);
    bool getFromPNG(Sprite& sprite, const std::string& path);

private:
    friend class Engine::Core::ResourceManager<SpriteManager, Sprite>;

    // One reading of a sprite file: the sprite, its path and its main texture.
    struct XmlReading;

    SpriteManager() {}

    // Each animation of the sprite and its name, the first in name order
    // where one animation had several; valid while the sprite is unchanged.
    static std::unordered_map<const Sprite::Animation*, const std::string*> indexNames(const Sprite& sprite);

    SpritePtr load(const std::string& path);
    bool loadByExtension(Sprite& sprite, const std::string& path);

    bool parseSprite(XmlReading& reading, const TiXmlElement& root);
    bool parseShader(XmlReading& reading, const TiXmlElement& root);
    bool parseImage(XmlReading& reading, const TiXmlElement& element);
    bool parseAnimation(XmlReading& reading, const TiXmlElement& element);
    bool parseDirection(XmlReading& reading, const TiXmlElement& element, Sprite::Animation& animation);
    bool parseFrame(XmlReading& reading, const TiXmlElement& element, Sprite::Direction& direction);
    bool parsePoint(const TiXmlElement& element, Sprite::Frame& frame);

    void logKept(const Sprite& sprite) const;
    void logNamedRemoval(const std::string& path) const;
    void release(const Sprite& sprite) const;
};

} // namespace Graphics
} // namespace Engine
