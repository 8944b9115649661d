#pragma once
// The names every shader of the engine is written against: the model matrix,
// the tint and the two uniform blocks the renderer fills.

namespace Engine {

constexpr const char* SHADER_UNIFORM_MODEL_MATRIX = "u_model";
constexpr const char* SHADER_UNIFORM_COLOR = "u_color";
constexpr const char* SHADER_UNIFORM_PROJECTION_BLOCK = "Uniforms";
constexpr const char* SHADER_UNIFORM_LIGHT_BLOCK = "Light";
constexpr const char* SHADER_UNIFORM_MATERIAL_BLOCK = "Material";
constexpr const char* SHADER_UNIFORM_TIME = "time";

} // namespace Engine
