/*
 * Builds a handle by looking up or loading the path's texture.
 */
#include "engine/render/TexturePtr.h"

namespace Engine {
namespace Render {

TexturePtr::TexturePtr(const std::string& path) : ResourceHandle(TextureManager::getInstance().get(path)) {}

} // namespace Render
} // namespace Engine
