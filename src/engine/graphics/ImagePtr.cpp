/*
 * Builds an image handle for a path through the shared image manager.
 */
#include "engine/graphics/ImagePtr.h"

namespace Engine {
namespace Graphics {

ImagePtr::ImagePtr(const std::string& path) : ResourceHandle(ImageManager::getInstance().get(path)) {}

} // namespace Graphics
} // namespace Engine
