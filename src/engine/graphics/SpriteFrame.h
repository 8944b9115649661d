#pragma once
// One frame of a sprite: a rectangle of an image placed by its anchor offset,
// with named points, and the index of its quad in the sprite's vertex buffer.

#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/Sprite.h"
#include "engine/math/TVector.h"

#include <cstdint>
#include <map>
#include <string>

namespace Engine {
namespace Graphics {

class Sprite::Frame {
public:
    Frame();
    Frame(const Frame& other);
    Frame& operator=(const Frame& other);
    ~Frame();

    const ImagePtr& getImage() const { return image; }
    ImagePtr& getImage() { return image; }
    // An empty handle changes nothing.
    void setImage(const ImagePtr& image);

    uint32_t getVBOIndex() const { return vboIndex; }
    void setVBOIndex(uint32_t index) { vboIndex = index; }

    // The anchor in the image's pixels, x to the right and y downwards.
    void setOffset(int x, int y);
    // (-x, y, 0, 0) for the anchor last given: where the image's top-left corner goes.
    Engine::Math::Vector getOffset() const;

    // Stored relative to the anchor, so the offset must be set first.
    void addPoint(const std::string& name, const Engine::Math::Vector& point);
    // (0, 0, 0, 0) for a name never added.
    Engine::Math::Vector getPoint(const std::string& name) const;

    // The image's rectangle; the frame must have an image.
    int getWidth() const;
    int getHeight() const;

private:
    ImagePtr image;
    uint32_t vboIndex = 0;
    // Stored negated, as the quad's corner lies left of the anchor.
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    std::map<std::string, Engine::Math::Vector> points;
};

} // namespace Graphics
} // namespace Engine
