/*
 * Constructors; the second stores the shader handle and material buffer.
 */
#include "engine/render/Model.h"

namespace Engine {
namespace Render {

Model::Model() {}

Model::Model(const ShaderPtr& shader, uint32_t ubo) : ubo(ubo) {
    this->shader = shader;
}

} // namespace Render
} // namespace Engine
