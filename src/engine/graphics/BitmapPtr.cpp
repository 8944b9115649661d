/*
 * Loads or reuses a path's bitmap and takes over the manager's returned handle.
 */
#include "engine/graphics/BitmapPtr.h"

namespace Engine {
namespace Graphics {

BitmapPtr::BitmapPtr(const std::string& path) : ResourceHandle(BitmapManager::getInstance().get(path)) {}

} // namespace Graphics
} // namespace Engine
