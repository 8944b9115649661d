#pragma kelvarix vertex
#version 330 core

// Attribute locations and blocks are the renderer's shader interface.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;

layout(std140) uniform Uniforms {
    mat4 view;
    mat4 projection;
};

// The placement, already in the column-vector convention.
uniform mat4 u_model;

out vec2 v_uv;

void main() {
    v_uv = a_uv;
    gl_Position = projection * view * u_model * vec4(a_position, 1.0);
}

#pragma kelvarix fragment
#version 330 core

// The light is declared with the interface but not applied here: a program
// with an active block and no light set would read the camera's buffer.
layout(std140) uniform Light {
    vec4 direction;
    vec4 color;
} light;

// Texture unit 0: the sampler keeps its default value.
uniform sampler2D u_texture;
// The tint; targets fade out through its alpha.
uniform vec4 u_color;

in vec2 v_uv;
out vec4 fragColor;

void main() {
    fragColor = texture(u_texture, v_uv) * u_color;
}
