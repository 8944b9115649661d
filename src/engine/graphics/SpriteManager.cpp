/*
 * Loads sprites from XML descriptions or single PNG images and hands out counted handles, keeping
 * each loaded sprite under its path in a single instance. get returns a handle to a cached sprite
 * or runs load, which allocates, reads by extension, validates, uploads the frames' quads and
 * caches, deleting the sprite on any failure. XML reading prescans the text against depth and
 * attribute limits, parses it with TinyXML and descends through sprite, shader, images,
 * animations, directions, frames and points, with XmlReading carrying the sprite, its path and the
 * main texture through the calls. A failed step fails the whole sprite; missing optional
 * attributes only warn.
 */
#include "engine/graphics/SpriteManager.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/SpritePath.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/graphics/xmldepth.h"
#include "engine/io/Resource.h"
#include "engine/render/ShaderPtr.h"
#include "engine/render/TexturePtr.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace Engine {
namespace Graphics {

// Built once per XML read; the path reference is getFromXML's parameter, so the struct must not
// outlive that call.
struct SpriteManager::XmlReading {
    Sprite& sprite;
    const std::string& path;
    // The image the frames are cut from; it lives for one reading only.
    Engine::Render::TexturePtr mainTexture;
};

namespace {

// Read as "%d" reads (blanks, a sign, digits, the rest ignored: "12px" is 12),
// but text without a number gives 0 and a value past int's range is clamped.
int readInt(const char* text) {
    // Base 10; strtol itself saturates at long's limits, and where long is wider than int the
    // checks clamp further, so "99999999999" gives INT_MAX.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Read as "%lf" reads; text without a number gives 0.
double readDouble(const char* text) {
    return std::strtod(text, nullptr);
}

// Refused before the parser: nesting that would run it out of stack, or an
// element of so many attributes that it would take quadratic time.
bool isParserSafe(const char* text, const std::string& path) {
    // The scan gets both limits and the checks are strict, so a depth or attribute count equal to
    // its limit passes.
    const XmlShape shape = scanXml(text, SpriteManager::MAX_XML_DEPTH, SpriteManager::MAX_XML_ATTRIBUTES);
    if (shape.depth > SpriteManager::MAX_XML_DEPTH) {
        LOG_FAIL("SpriteManager.getFromXML: Zbyt gleboko zagniezdzone elementy w pliku \"{}\" (ponad {} poziomow)",
                 path, SpriteManager::MAX_XML_DEPTH);
        return false;
    }
    if (shape.attributes > SpriteManager::MAX_XML_ATTRIBUTES) {
        LOG_FAIL("SpriteManager.getFromXML: Zbyt wiele atrybutow jednego elementu w pliku \"{}\" (ponad {})", path,
                 SpriteManager::MAX_XML_ATTRIBUTES);
        return false;
    }
    return true;
}

bool hasFrames(const Sprite::Animation& animation) {
    for (int d = 0; d < Sprite::Animation::DIRECTION_COUNT; ++d) {
        // One direction with a single frame is enough for the animation to count.
        if (animation.getDirection(static_cast<Sprite::DirectionName>(d)).getFrameCount() > 0)
            return true;
    }
    return false;
}

} // namespace

SpriteManager& SpriteManager::getInstance() {
    // Made on the first call and kept until the program ends; since C++11 that first construction
    // happens once even across threads.
    static SpriteManager instance;
    return instance;
}

SpritePtr SpriteManager::get(const std::string& path) {
    // A cached sprite comes back as a new handle without reading the file again.
    if (Sprite* cached = find(path))
        return SpritePtr(cached);
    return load(path);
}

SpritePtr SpriteManager::load(const std::string& path) {
    LOG_INFO("SpriteManager.get: Wczytywanie \"{}\"", path);
    Sprite* sprite = allocate(path);
    if (!sprite) {
        LOG_FAIL("SpriteManager.get: Nie udalo sie zajac miejsca na sprite");
        return SpritePtr();
    }
    LOG_DBG("SpriteManager.get: Zaalokowano pamiec");
    if (!loadByExtension(*sprite, path)) {
        // Each failure deletes the sprite, so nothing half-read stays behind or reaches the cache.
        delete sprite;
        return SpritePtr();
    }
    // The || stops at a failed check, so finalize uploads only a sprite that passed validation.
    if (!isValid(*sprite) || !sprite->finalize()) {
        LOG_FAIL("SpriteManager.get: Sprite \"{}\" nie zostal wczytany poprawnie", path);
        delete sprite;
        return SpritePtr();
    }
    // Sprites are kept by path alone; `items` stays empty.
    byName[path] = sprite;
    LOG_OK("SpriteManager.get: Wczytano \"{}:{}\"", path, sprite->getName());
    return SpritePtr(sprite);
}

bool SpriteManager::loadByExtension(Sprite& sprite, const std::string& path) {
    std::string extension = SpritePath::getExtension(path);
    // The extension is compared exactly as returned, against "xml" and "png"; anything else is
    // unsupported.
    if (extension == "xml") {
        if (getFromXML(sprite, path))
            return true;
        LOG_FAIL("SpriteManager.get: Nie udalo sie wczytac sprite \"{}\" z pliku XML", path);
        return false;
    }
    if (extension == "png") {
        if (getFromPNG(sprite, path))
            return true;
        LOG_FAIL("SpriteManager.get: Nie udalo sie wczytac sprite \"{}\" z pliku PNG", path);
        return false;
    }
    LOG_FAIL("SpriteManager.get: Nieobslugiwany format sprite \"{}\"", extension);
    return false;
}

bool SpriteManager::isValid(Sprite& sprite) {
    // Checks do not stop at the first problem, so one load logs every empty animation as well as a
    // missing one.
    bool valid = true;
    if (sprite.getAnimationCount() == 0) {
        LOG_FAIL("SpriteManager.isValid: Sprite musi miec co najmniej jedna animacje");
        valid = false;
    }
    LOG_DBG("SpriteManager.isValid: Sprite: \"{}:{}\"", sprite.getPath(), sprite.getName());
    // The names are looked up in one index made at the first bad animation:
    // a look-up by index walks every name, which made a file of many bad
    // animations quadratic.
    std::unordered_map<const Sprite::Animation*, const std::string*> names;
    bool indexed = false;
    for (const Sprite::Animation* animation : sprite.animations) {
        if (hasFrames(*animation))
            continue;
        // Built at most once, and only when some animation is empty, so a valid sprite never pays
        // for the index.
        if (!indexed) {
            names = indexNames(sprite);
            indexed = true;
        }
        auto found = names.find(animation);
        LOG_FAIL("SpriteManager.isValid: Zaden kierunek animacji \"{}\" na ma przynajmniej jednej klatki",
                 found == names.end() ? std::string() : *found->second);
        valid = false;
    }
    return valid;
}

// Maps each animation to a pointer at its key in the sprite's map; the pointers stay valid only
// while that map is unchanged, which holds inside isValid.
std::unordered_map<const Sprite::Animation*, const std::string*> SpriteManager::indexNames(const Sprite& sprite) {
    std::unordered_map<const Sprite::Animation*, const std::string*> names;
    names.reserve(sprite.animationsByName.size());
    for (const auto& entry : sprite.animationsByName)
        names.emplace(entry.second, &entry.first);
    return names;
}

bool SpriteManager::getFromXML(Sprite& sprite, const std::string& path) {
    LOG_INFO("SpriteManager.getFromXML: Wczytywanie sprite z pliku \"{}\"", path);
    LOG_DBG("SpriteManager.getFromXML: Wczytywanie danych...");
    // unique_ptr<char[]> releases the loaded text with delete[] on every return.
    std::unique_ptr<char[]> data(Engine::IO::Resource::load(path));
    if (!data) {
        LOG_FAIL("SpriteManager.getFromXML: Nie udalo sie wczytac pliku \"{}\"", path);
        return false;
    }
    LOG_DBG("SpriteManager.getFromXML: Parsowanie pliku XML...");
    // The prescan reads the raw text before any parser memory is spent.
    if (!isParserSafe(data.get(), path))
        return false;
    // The parser's UTF-8 reading steps up to three bytes past a lead byte at
    // the end of the text, so the text it gets ends in four zero bytes.
    std::string text(data.get());
    // The copy stops at the first zero byte, so the loaded buffer can be freed before parsing, and
    // text past an embedded zero is never parsed.
    data.reset();
    text.append(3, '\0');
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document.Error()) {
        LOG_FAIL("SpriteManager.getFromXML: Blad w pliku \"{}\"", path);
        LOG_FAIL("SpriteManager.getFromXML: Linia {}: {}", document.ErrorRow(), document.ErrorDesc());
        return false;
    }
    // mainTexture starts empty and is set by the first image that has no layer name or is named as
    // the default layer.
    XmlReading reading{sprite, path, Engine::Render::TexturePtr()};
    // Only the first top-level element with the sprite tag is read; later ones are ignored.
    const TiXmlElement* root = document.FirstChildElement(TAG_SPRITE);
    if (!root) {
        LOG_FAIL("SpriteManager.getFromXML: Nie znaleziono tagu \"{}\" w pliku \"{}\"", TAG_SPRITE, path);
        return false;
    }
    if (!parseSprite(reading, *root))
        return false;
    LOG_OK("SpriteManager.getFromXML: Wczytano sprite z pliku \"{}\"", path);
    return true;
}

bool SpriteManager::parseSprite(XmlReading& reading, const TiXmlElement& root) {
    const char* name = root.Attribute(ATTR_NAME);
    // A missing name only warns; the sprite keeps an empty name.
    if (!name)
        LOG_WARN("SpriteManager.getFromXML.parseSprite: Nie znaleziono nazwy sprite");
    else
        reading.sprite.setName(name);
    // The shader is read before the images, so addLayer can bind each named layer's sampler
    // uniform to it.
    if (!parseShader(reading, root))
        return false;
    // Every image is known before any frame is cut, wherever the file lists them.
    for (const TiXmlElement* image = root.FirstChildElement(TAG_IMAGE); image;
         image = image->NextSiblingElement(TAG_IMAGE)) {
        if (!parseImage(reading, *image))
            return false;
    }
    for (const TiXmlElement* animation = root.FirstChildElement(TAG_ANIMATION); animation;
         animation = animation->NextSiblingElement(TAG_ANIMATION)) {
        if (!parseAnimation(reading, *animation))
            return false;
    }
    return true;
}

bool SpriteManager::parseShader(XmlReading& reading, const TiXmlElement& root) {
    const char* value = root.Attribute(ATTR_SHADER);
    if (!value) {
        LOG_WARN("SpriteManager.getFromXML.parseSprite: Nie znaleziono nazwy shadera");
        return true;
    }
    // The resolved path is loaded in both cases; the check only chooses which form the debug line
    // shows.
    std::string shaderPath = SpritePath::resolve(reading.path, value);
    if (SpritePath::isAbsolute(value))
        LOG_DBG("SpriteManager.getFromXML.parseSprite: Sciezka absolutna, \"{}\"", value);
    else
        LOG_DBG("SpriteManager.getFromXML.parseSprite: Sciezka relatywna, \"{}\"", shaderPath);
    Engine::Render::ShaderPtr shader(shaderPath);
    // A named shader that fails to load fails the whole sprite, unlike a missing attribute.
    if (!shader) {
        LOG_FAIL("SpriteManager.getFromXML.parseSprite: Nie udalo sie wczytac shadera \"{}\"", value);
        return false;
    }
    reading.sprite.setShader(shader);
    return true;
}

bool SpriteManager::parseImage(XmlReading& reading, const TiXmlElement& element) {
    // An element with no text fails the sprite.
    const char* text = element.GetText();
    if (!text) {
        LOG_FAIL("SpriteManager.getFromXML.parseImage: Nie znaleziono sciezki do rysunku");
        return false;
    }
    std::string imagePath = SpritePath::resolve(reading.path, text);
    if (SpritePath::isAbsolute(text))
        LOG_DBG("SpriteManager.getFromXML.parseImage: Sciezka absolutna, \"{}\"", text);
    else
        LOG_DBG("SpriteManager.getFromXML.parseImage: Sciezka relatywna, \"{}\"", imagePath);
    Engine::Render::TexturePtr texture(imagePath);
    if (!texture) {
        LOG_FAIL("SpriteManager.getFromXML.parseImage: Nie udalo sie wczytac rysunku \"{}\"", text);
        return false;
    }
    const char* layer = element.Attribute(ATTR_NAME);
    // For example, name="normal" adds a layer, while no name or name="default" competes for the
    // main image.
    if (layer && std::string(layer) != Sprite::DEFAULT_LAYER) {
        reading.sprite.addLayer(layer, texture);
        LOG_INFO("SpriteManager.getFromXML.parseImage: Wczytano rysunek \"{}\" na warstwe \"{}\"", text, layer);
        return true;
    }
    // A second main image only warns and is dropped; the first one listed keeps the role.
    if (reading.mainTexture) {
        LOG_WARN("SpriteManager.getFromXML.parseImage: Warstwa glowna juz zdefiniowana");
        return true;
    }
    // Kept in the reading and not added to the layers here; frames are cut from it.
    reading.mainTexture = texture;
    LOG_INFO("SpriteManager.getFromXML.parseImage: Wczytano rysunek \"{}\" na warstwe glowna", text);
    return true;
}

bool SpriteManager::parseAnimation(XmlReading& reading, const TiXmlElement& element) {
    const char* name = element.Attribute(ATTR_NAME);
    if (!name) {
        LOG_FAIL("SpriteManager.getFromXML.parseAnimation: Nie znaleziono nazwy animacji");
        return false;
    }
    // A repeated animation name fails the whole load, where addAnimation alone would ignore it.
    if (reading.sprite.hasAnimation(name)) {
        LOG_FAIL("SpriteManager.getFromXML.parseAnimation: Animacja \"{}\" juz zdefiniowana", name);
        return false;
    }
    reading.sprite.addAnimation(name);
    // The animation was just added under this name, so the look-up cannot fall back to the
    // default.
    Sprite::Animation* animation = reading.sprite.getAnimation(std::string(name));
    for (const TiXmlElement* direction = element.FirstChildElement(TAG_DIRECTION); direction;
         direction = direction->NextSiblingElement(TAG_DIRECTION)) {
        if (!parseDirection(reading, *direction, *animation))
            return false;
    }
    return true;
}

namespace {

void logDirectionNames(const char* name) {
    // Lists the eight valid names after the bad one, through getDirectionName.
    LOG_FAIL("SpriteManager.getFromXML.parseDirection: Nieprawidlowa nazwa kierunku: \"{}\"", name);
    LOG_FAIL("SpriteManager.getFromXML.parseDirection: Poprawne nazwy kierunkow:");
    for (int d = 0; d < Sprite::Animation::DIRECTION_COUNT; ++d)
        LOG_FAIL("SpriteManager.getFromXML.parseDirection:  - {}",
                 Sprite::getDirectionName(static_cast<Sprite::DirectionName>(d)));
}

} // namespace

bool SpriteManager::parseDirection(XmlReading& reading, const TiXmlElement& element, Sprite::Animation& animation) {
    const char* name = element.Attribute(ATTR_NAME);
    if (!name) {
        LOG_FAIL("SpriteManager.getFromXML.parseDirection: Nie znaleziono nazwy kierunku");
        return false;
    }
    double fps = 0.0;
    // The defaults are 0 frames per second, which makes the animation time infinite, and -1, which
    // setLoopFrameIndex turns into the last frame.
    int loopTo = -1;
    if (const char* text = element.Attribute(ATTR_FPS))
        fps = readDouble(text);
    else
        LOG_WARN("SpriteManager.getFromXML.parseDirection: Nie znaleziono liczby klatek na sekunde, ustawianie na 0");
    if (const char* text = element.Attribute(ATTR_LOOPTO))
        loopTo = readInt(text);
    else
        LOG_WARN("SpriteManager.getFromXML.parseDirection: Nie znaleziono numeru klatki powrotnej, ustawianie na "
                 "ostatnia");
    LOG_DBG("SpriteManager.getFromXML.parseDirection: [{}][fps {}][loop {}]", name, fps, loopTo);
    // Checked only after the attributes are read and logged, and case-sensitively: "Up" fails the
    // sprite.
    Sprite::DirectionName directionName = Sprite::getDirectionByName(name);
    if (directionName == Sprite::NO_DIRECTION) {
        logDirectionNames(name);
        return false;
    }
    // A direction named twice in one animation reuses the same Direction: its frames append, and
    // the later rate and loop frame win.
    Sprite::Direction& direction = animation.getDirection(directionName);
    for (const TiXmlElement* frame = element.FirstChildElement(TAG_FRAME); frame;
         frame = frame->NextSiblingElement(TAG_FRAME)) {
        // A failed frame stops the direction midway and fails the whole sprite.
        if (!parseFrame(reading, *frame, direction))
            return false;
    }
    // After the frames, so that -1 and indexes past the end name the last frame.
    direction.setFramesPerSecond(static_cast<float>(fps));
    direction.setLoopFrameIndex(loopTo);
    return true;
}

namespace {

// The rectangle of a frame in its main image and the frame's anchor in it.
struct FrameNumbers {
    // The offsets stay 0 when the frame gives neither of them or only one.
    int x = 0, y = 0, w = 0, h = 0;
    int offsetX = 0, offsetY = 0;
};

bool readFrameNumbers(const TiXmlElement& element, FrameNumbers& numbers) {
    const char* x = element.Attribute(SpriteManager::ATTR_X);
    const char* y = element.Attribute(SpriteManager::ATTR_Y);
    const char* w = element.Attribute(SpriteManager::ATTR_W);
    const char* h = element.Attribute(SpriteManager::ATTR_H);
    if (!x || !y || !w || !h) {
        LOG_FAIL("SpriteManager.getFromXML.parseFrame: Nie znaleziono polozenia/wymiarow rysunku ({}, {}, {}, {})",
                 SpriteManager::ATTR_X, SpriteManager::ATTR_Y, SpriteManager::ATTR_W, SpriteManager::ATTR_H);
        return false;
    }
    // Text without a number reads as 0, so w="abc" still passes here with a width of 0.
    numbers.x = readInt(x);
    numbers.y = readInt(y);
    numbers.w = readInt(w);
    numbers.h = readInt(h);
    // Offsets are taken only as a pair.
    const char* offsetX = element.Attribute(SpriteManager::ATTR_OFFSET_X);
    const char* offsetY = element.Attribute(SpriteManager::ATTR_OFFSET_Y);
    // With only one offset present, both stay 0 and a warning is logged.
    if (!offsetX || !offsetY) {
        LOG_WARN("SpriteManager.getFromXML.parseFrame: Nie znaleziono offsetu");
    } else {
        numbers.offsetX = readInt(offsetX);
        numbers.offsetY = readInt(offsetY);
    }
    LOG_DBG("SpriteManager.getFromXML.parseFrame: [pos {} {}][size {} {}][offset {} {}]", numbers.x, numbers.y,
            numbers.w, numbers.h, numbers.offsetX, numbers.offsetY);
    return true;
}

} // namespace

bool SpriteManager::parseFrame(XmlReading& reading, const TiXmlElement& element, Sprite::Direction& direction) {
    FrameNumbers numbers;
    // Attributes are checked before the main texture, so a frame missing its rectangle reports
    // that first.
    if (!readFrameNumbers(element, numbers))
        return false;
    // Without a main image there is no texture to cut the frame from.
    if (!reading.mainTexture) {
        LOG_FAIL("SpriteManager.getFromXML.parseFrame: Brak warstwy glownej, nie ma z czego wyciac klatki");
        return false;
    }
    // An unnamed region: every frame gets an image of its own.
    ImagePtr image =
        ImageManager::getInstance().get(reading.mainTexture, numbers.x, numbers.y, numbers.w, numbers.h, "");
    if (!image)
        return false;
    Sprite::Frame frame;
    frame.setImage(image);
    // The offset is set before the points because addPoint stores each point relative to it.
    frame.setOffset(numbers.offsetX, numbers.offsetY);
    for (const TiXmlElement* point = element.FirstChildElement(TAG_POINT); point;
         point = point->NextSiblingElement(TAG_POINT)) {
        // A bad point fails the whole sprite; repeated point names in one frame keep the last.
        if (!parsePoint(*point, frame))
            return false;
    }
    // Added to the direction directly, not through Sprite::addFrame, so no quad exists yet;
    // finalize appends every quad and sets each VBO index after validation.
    direction.addFrame(frame);
    return true;
}

bool SpriteManager::parsePoint(const TiXmlElement& element, Sprite::Frame& frame) {
    const char* name = element.Attribute(ATTR_NAME);
    if (!name) {
        LOG_FAIL("SpriteManager.getFromXML.parsePoint: Nie znaleziono nazwy punktu");
        return false;
    }
    const char* x = element.Attribute(ATTR_X);
    if (!x) {
        LOG_FAIL("SpriteManager.getFromXML.parsePoint: Nie znaleziono wspolrzednej x punktu \"{}\"", name);
        return false;
    }
    const char* y = element.Attribute(ATTR_Y);
    if (!y) {
        LOG_FAIL("SpriteManager.getFromXML.parsePoint: Nie znaleziono wspolrzednej y punktu \"{}\"", name);
        return false;
    }
    int px = readInt(x);
    int py = readInt(y);
    LOG_DBG("SpriteManager.getFromXML.parsePoint: [{}][pos {} {}]", name, px, py);
    frame.addPoint(name, Engine::Math::Vector(static_cast<float>(px), static_cast<float>(py), 0.0f, 0.0f));
    // Read back only for the log, to show the anchor-relative value: with offset (10, 20) and
    // point (12, 5) that is (-2, 15).
    Engine::Math::Vector stored = frame.getPoint(name);
    LOG_DBG("SpriteManager.getFromXML.parsePoint: [{}][ingame {:.2f} {:.2f}]", name, stored.x, stored.y);
    return true;
}

bool SpriteManager::getFromPNG(Sprite& sprite, const std::string& path) {
    LOG_INFO("SpriteManager.getFromPNG: Wczytywanie sprite z pliku \"{}\"", path);
    ImagePtr image = ImageManager::getInstance().get(path);
    if (!image)
        return false;
    // Straight into the layers: a PNG sprite has no shader to bind them to.
    sprite.layers.push_back(image->getTexture());
    Sprite::Frame frame;
    frame.setImage(image);
    sprite.setName(path);
    // One frame, at offset 0 and with no points, in an animation named "<png>" facing DOWN;
    // Sprite::addFrame refuses an image without a texture, and the sprite then has no animation
    // and fails isValid.
    sprite.addFrame("<png>", Sprite::DOWN, frame);
    return true;
}

void SpriteManager::logKept(const Sprite& sprite) const {
    LOG_DBG("SpriteManager.free: Sprite \"{}:{}\" ma {} referencji, nie jest kasowany", sprite.getPath(),
            sprite.getName(), sprite.refs());
}

void SpriteManager::logNamedRemoval(const std::string& path) const {
    LOG_DBG("SpriteManager.free: Kasowanie nazwanego sprite \"{}\"", path);
}

void SpriteManager::release(const Sprite& sprite) const {
    // Only writes a debug line; this body deletes nothing.
    LOG_DBG("SpriteManager.free: Kasowanie sprite \"{}:{}\"", sprite.getPath(), sprite.getName());
}

} // namespace Graphics
} // namespace Engine
