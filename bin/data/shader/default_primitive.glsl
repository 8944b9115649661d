#pragma kelvarix vertex
#version 330 core

// Lines and polygons: positions are world coordinates, no model matrix.
layout(location = 0) in vec3 a_position;

layout(std140) uniform Uniforms {
    mat4 view;
    mat4 projection;
};

void main() {
    gl_Position = projection * view * vec4(a_position, 1.0);
}

#pragma kelvarix fragment
#version 330 core

// Declared with the interface; flat colours take no light.
layout(std140) uniform Light {
    vec4 direction;
    vec4 color;
} light;

uniform vec4 u_color;

out vec4 fragColor;

void main() {
    fragColor = u_color;
}
