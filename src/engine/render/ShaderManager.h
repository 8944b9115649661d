#pragma once
// The singleton that loads each shader name once and hands out counted
// handles; it deletes a shader when the shader's last handle goes.

#include "engine/core/ResourceManager.h"
#include "engine/render/Shader.h"

#include <string>

namespace Engine {
namespace Render {

class ShaderPtr;

class ShaderManager : public Core::ResourceManager<ShaderManager, Shader> {
public:
    static ShaderManager& getInstance();

    // The shader of that name, loaded on first use (also from "../bin/" + name);
    // an empty handle when it cannot be loaded, and then nothing is cached.
    ShaderPtr get(const std::string& name);

private:
    friend class Core::ResourceManager<ShaderManager, Shader>;

    ShaderManager() {}

    void logKept(const Shader& shader) const;
    void logNamedRemoval(const std::string&) const {}
    // The program itself goes with the shader's destructor.
    void release(const Shader& shader) const;
};

} // namespace Render
} // namespace Engine
