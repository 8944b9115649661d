// Textures and the renderer's per-unit binding cache: what goes away must be
// forgotten, and sprite layers go through the cache on units 1, 2, ...
#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Render.h"
#include "engine/render/ShaderPtr.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/TextureManager.h"
#include "engine/render/TexturePtr.h"

#include "support/RenderTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>

using Engine::Graphics::BitmapManager;
using Engine::Render::FrameBuffer;
using Engine::Render::ShaderPtr;
using Engine::Render::TextureBindings;
using Engine::Render::TextureManager;
using Engine::Render::TexturePtr;

namespace {

GLint currentInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// The texture bound on a unit, the active unit put back afterwards.
GLuint boundOn(GLenum unit) {
    const GLint active = currentInt(GL_ACTIVE_TEXTURE);
    glActiveTexture(unit);
    const GLint bound = currentInt(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(active));
    return static_cast<GLuint>(bound);
}

TexturePtr smallTexture() { return TextureManager::getInstance().get(*BitmapManager::getInstance().get(2, 2)); }

using TextureCacheTest = RenderTestSupport::RendererTest;

TEST_F(TextureCacheTest, DeletedTexturesAreForgottenSoTheirNameIsBoundAgain) {
    struct Case {
        const char* name;
        // Makes a texture, binds it on unit 0 through the cache, deletes it; gives its name.
        std::function<GLuint(Engine::Render::Render&)> bindAndDelete;
    };
    const Case cases[] = {
        {"last texture handle",
         [](Engine::Render::Render& renderer) {
             TexturePtr texture = smallTexture();
             const GLuint name = texture->getTextureID();
             renderer.bind(0, name);
             return name;
         }},
        {"frame buffer clear",
         [](Engine::Render::Render& renderer) {
             FrameBuffer target;
             target.init(4, 4, FrameBuffer::COLOR);
             const GLuint name = target.getColorBuffer();
             renderer.bind(0, name);
             target.clear();
             return name;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GLuint name = c.bindAndDelete(*renderer);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(boundOn(GL_TEXTURE0), 0u) << "deleting a bound texture unbinds it";
        // Had the cache kept the name, nothing would be sent and unit 0 would stay empty.
        renderer->bind(0, name);
        EXPECT_EQ(boundOn(GL_TEXTURE0), name);
        renderer->unbind(name);
        glDeleteTextures(1, &name);
    }
}

TEST_F(TextureCacheTest, SpriteLayersAreBoundOnUnitsOneAndTwo) {
    TestSupport::TempDir dir;
    dir.write("layers.glsl", R"(#pragma kelvarix vertex
#version 330 core
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
#pragma kelvarix fragment
#version 330 core
uniform sampler2D base;
uniform sampler2D glow;
uniform sampler2D mask;
out vec4 c;
void main() { c = texture(base, vec2(0.0)) + texture(glow, vec2(0.0)) * texture(mask, vec2(0.0)); }
)");
    ShaderPtr shader(dir.file("layers.glsl"));
    ASSERT_TRUE(shader);
    TexturePtr glow = smallTexture();
    TexturePtr mask = smallTexture();
    TexturePtr base = smallTexture();
    shader.uniform("glow", glow);
    shader.uniform("mask", mask);
    renderer->setShader(shader);

    // Units follow the uniforms' locations, whichever was stored first.
    const bool glowFirst = shader->getUniform("glow") < shader->getUniform("mask");
    EXPECT_EQ(boundOn(GL_TEXTURE1), (glowFirst ? glow : mask)->getTextureID());
    EXPECT_EQ(boundOn(GL_TEXTURE2), (glowFirst ? mask : glow)->getTextureID());
    // Unit 0 stays the draw's own.
    renderer->bind(base);
    EXPECT_EQ(boundOn(GL_TEXTURE0), base->getTextureID());
    EXPECT_EQ(boundOn(GL_TEXTURE1), (glowFirst ? glow : mask)->getTextureID());
    renderer->unsetShader();
}

// The renderer, shader handles, textures and frame buffers share one cache,
// sized by the renderer's start to every unit of the context.
TEST_F(TextureCacheTest, RendererBindsIntoTheSharedCacheWhichForgetsANameOnEveryUnit) {
    TextureBindings& bindings = TextureBindings::getInstance();
    EXPECT_EQ(bindings.getUnitCount(), static_cast<size_t>(currentInt(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS)));
    TexturePtr texture = smallTexture();
    const GLuint name = texture->getTextureID();
    renderer->bind(1, name);
    renderer->bind(3, name);
    EXPECT_EQ(bindings.getActiveUnit(), 3u);
    EXPECT_EQ(bindings.getBound(1), name);
    EXPECT_EQ(bindings.getBound(3), name);
    EXPECT_EQ(boundOn(GL_TEXTURE1), name);
    bindings.unbind(name);
    EXPECT_EQ(bindings.getBound(1), 0u);
    EXPECT_EQ(bindings.getBound(3), 0u);
    // Forgetting sends nothing: GL still has the texture bound until it is deleted.
    EXPECT_EQ(boundOn(GL_TEXTURE3), name);
    EXPECT_EQ(bindings.getBound(static_cast<uint32_t>(bindings.getUnitCount())), 0u);
    renderer->bind(0, 0u);
    renderer->bind(1, 0u);
    renderer->bind(3, 0u);
}

} // namespace
