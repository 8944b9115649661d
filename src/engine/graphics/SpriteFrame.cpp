/*
 * Holds one frame's image handle, quad index, anchor offset and named points; a copy takes every
 * field, the image handle included.
 */
#include "engine/graphics/SpriteFrame.h"

#include "engine/graphics/Image.h"

namespace Engine {
namespace Graphics {

Sprite::Frame::Frame() {}

Sprite::Frame::Frame(const Frame& other)
    : image(other.image), vboIndex(other.vboIndex), offsetX(other.offsetX), offsetY(other.offsetY),
      points(other.points) {}

Sprite::Frame& Sprite::Frame::operator=(const Frame& other) {
    image = other.image;
    vboIndex = other.vboIndex;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    points = other.points;
    return *this;
}

Sprite::Frame::~Frame() {}

void Sprite::Frame::setImage(const ImagePtr& newImage) {
    if (!newImage)
        return;
    image = newImage;
}

void Sprite::Frame::setOffset(int x, int y) {
    // Anchor (10, 20) is stored as (-10, 20), which getOffset returns as it is.
    offsetX = -x;
    offsetY = y;
}

Engine::Math::Vector Sprite::Frame::getOffset() const {
    return Engine::Math::Vector(static_cast<float>(offsetX), static_cast<float>(offsetY), 0.0f, 0.0f);
}

void Sprite::Frame::addPoint(const std::string& name, const Engine::Math::Vector& point) {
    // Rebuilds the anchor as given, so with anchor (10, 20) the point (12, 5) is stored as (-2,
    // 15); a later setOffset does not move it.
    Engine::Math::Vector anchor(static_cast<float>(-offsetX), static_cast<float>(offsetY), 0.0f, 0.0f);
    points[name] = anchor - point;
}

Engine::Math::Vector Sprite::Frame::getPoint(const std::string& name) const {
    auto found = points.find(name);
    if (found == points.end())
        return Engine::Math::Vector(0.0f, 0.0f, 0.0f, 0.0f);
    return found->second;
}

int Sprite::Frame::getWidth() const {
    return image->getW();
}

int Sprite::Frame::getHeight() const {
    return image->getH();
}

} // namespace Graphics
} // namespace Engine
