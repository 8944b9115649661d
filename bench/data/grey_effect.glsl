#pragma kelvarix vertex
#version 330 core

// The benchmark's post-process pass: the screen picture in grey, its alpha
// kept, so that the pass blends over the window's own cleared colour.
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;

layout(std140) uniform Uniforms {
    mat4 view;
    mat4 projection;
};

uniform mat4 u_model;

out vec2 v_uv;

void main() {
    v_uv = a_uv;
    gl_Position = projection * view * u_model * vec4(a_position, 1.0);
}

#pragma kelvarix fragment
#version 330 core

// Texture unit 0: the screen picture. "time" is not read, so that a frame
// looks the same in every run.
uniform sampler2D u_texture;
uniform vec4 u_color;

in vec2 v_uv;
out vec4 fragColor;

void main() {
    vec4 picture = texture(u_texture, v_uv);
    float grey = dot(picture.rgb, vec3(0.299, 0.587, 0.114));
    fragColor = vec4(vec3(grey), picture.a) * u_color;
}
