/*
 * Loads each shader name once and hands out counted handles to it. get looks in the manager's
 * cache first; on a miss it allocates a shader, loads it through the fallback paths and caches it
 * only on success. logKept and release only log what happens when a handle is freed.
 */
#include "engine/render/ShaderManager.h"

#include "engine/debug/Log.h"
#include "engine/io/fallbackPath.h"
#include "engine/render/ShaderPtr.h"

namespace Engine {
namespace Render {

ShaderManager& ShaderManager::getInstance() {
    static ShaderManager instance;
    return instance;
}

ShaderPtr ShaderManager::get(const std::string& name) {
    if (Shader* cached = find(name))
        return ShaderPtr(cached);
    LOG_INFO("ShaderManager.get: Wczytywanie \"{}\"", name);
    Shader* shader = allocate();
    if (!shader) {
        LOG_FAIL("ShaderManager.get: Nie udalo sie zajac miejsca na shadera");
        return ShaderPtr();
    }
    LOG_DBG("ShaderManager.get: Zaalokowano pamiec");
    // The lambda is tried with each candidate path that loadWithFallback gives; a load clears the
    // shader first, so a failed try leaves nothing behind.
    if (!IO::loadWithFallback(name, [shader](const std::string& path) { return shader->load(path); })) {
        LOG_FAIL("ShaderManager.get: Nie udalo sie wczytac \"{}\"", name);
        // Not yet added, so deleting here leaves no cache entry pointing at it.
        delete shader;
        return ShaderPtr();
    }
    LOG_OK("ShaderManager.get: Wczytano \"{}\"", name);
    // Cached under the name as asked, also when the "../bin/" variant served.
    add(shader, name);
    return ShaderPtr(shader);
}

void ShaderManager::logKept(const Shader& shader) const {
    LOG_DBG("ShaderManager.free: Shader [GLid: {}] ma {} referencji, nie jest kasowany", shader.getProgramID(),
            shader.refs());
}

void ShaderManager::release(const Shader& shader) const {
    LOG_DBG("ShaderManager.free: Kasowanie shadera [GLid: {}]", shader.getProgramID());
}

} // namespace Render
} // namespace Engine
