#include "engine/render/Render.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/ShaderPtr.h"
#include "engine/render/TextureManager.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/shaderInterface.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

using Engine::Render::Shader;
using Engine::Render::ShaderManager;
using Engine::Render::ShaderPtr;
using Engine::Render::TextureManager;
using Engine::Render::TexturePtr;
using TestSupport::LogCapture;
using TestSupport::TempDir;

namespace {

const char* const PASS_THROUGH = R"(#pragma kelvarix vertex
#version 330 core
layout(location = 0) in vec3 a_position;
void main() { gl_Position = vec4(a_position, 1.0); }
#pragma kelvarix fragment
#version 330 core
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// Each stage compiles; the fragment stage has no main, so the program cannot link.
const char* const UNLINKABLE = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n"
                               "#pragma kelvarix fragment\n#version 330 core\nvoid helper() {}\n";

class ShaderTest : public TestSupport::GLTest {
protected:
    // The test body's handles are out of scope by now, so any item still listed had a reference
    // count that never reached zero.
    void TearDown() override {
        EXPECT_TRUE(ShaderManager::getInstance().getItems().empty()) << "a shader outlived its handles";
        GLTest::TearDown();
    }
    // Files written here are named by full path through dir.file, and that path string is what the
    // manager is asked for.
    TempDir dir;
};

TEST_F(ShaderTest, DefaultShadersLinkWithTheRenderersInterface) {
    struct Case {
        const char* name;
        bool hasModel;
    };
    // The image shader must expose the model-matrix uniform and the primitive shader must not; a
    // location of -1 means absent.
    const Case cases[] = {{Engine::RENDER_DEFAULT_SHADER_IMAGE, true}, {Engine::RENDER_DEFAULT_SHADER_PRIMITIVE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Found under the run folder's data/ and cached under the name as asked.
        ShaderPtr shader(c.name);
        ASSERT_TRUE(shader);
        EXPECT_NE(shader->getProgramID(), 0u);
        EXPECT_EQ(ShaderManager::getInstance().getNamed().count(c.name), 1u);
        // GL_INVALID_INDEX means the linked program has no projection block under that name.
        EXPECT_NE(shader->getUniformBlock(Engine::SHADER_UNIFORM_PROJECTION_BLOCK), GL_INVALID_INDEX);
        EXPECT_GE(shader->getUniform(Engine::SHADER_UNIFORM_COLOR), 0);
        EXPECT_EQ(shader->getUniform(Engine::SHADER_UNIFORM_MODEL_MATRIX) >= 0, c.hasModel);
    }
}

// The second handle for the same path must reuse the first object, so refs becomes 2.
TEST_F(ShaderTest, SecondGetIsASilentCacheHit) {
    dir.write("s.glsl", PASS_THROUGH);
    ShaderPtr first(dir.file("s.glsl"));
    // Capture starts after the first load, so any line logged by the second get means the cache
    // missed.
    LogCapture log;
    ShaderPtr second(dir.file("s.glsl"));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->refs(), 2);
    EXPECT_EQ(log.text(), "");
}

// No file is called just "pair"; the shader is built from pair.vs and pair.fs written beside it.
TEST_F(ShaderTest, ShaderFromAVertexAndFragmentFilePair) {
    dir.write("pair.vs", "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n");
    dir.write("pair.fs", "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    ShaderPtr shader(dir.file("pair"));
    EXPECT_TRUE(shader);
}

TEST_F(ShaderTest, BrokenShadersLeaveNoGlObjectBehind) {
    struct Case {
        const char* name;
        const char* source;
        const char* line;
    };
    // Each case gives the Shader.load line it must log; both must also log ShaderManager.get's
    // failure for the quoted path.
    const Case cases[] = {
        {"vertex stage does not compile",
         "#version 330 core\nvoid main() { gl_Position = nonsense; }\n#pragma kelvarix fragment\n"
         "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
         "FAIL: Shader.load: Nie udalo sie skompilowac shadera"},
        {"stages do not link", UNLINKABLE, "FAIL: Shader.load: Linkowanie programu nie powiodlo sie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for the second case; because the first failure cached
        // nothing, the second case loads afresh instead of hitting the cache.
        dir.write("broken.glsl", c.source);
        // The count taken before loading must equal the count after, so stage objects compiled
        // before a failure must have been deleted.
        const int before = TestSupport::countShaderObjects();
        LogCapture log;
        ShaderPtr shader(dir.file("broken.glsl"));
        EXPECT_FALSE(shader);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_TRUE(log.contains("FAIL: ShaderManager.get: Nie udalo sie wczytac \"" + dir.file("broken.glsl") + "\""));
        EXPECT_EQ(TestSupport::countShaderObjects(), before);
        EXPECT_TRUE(ShaderManager::getInstance().getNamed().empty());
    }
}

// Loading through Shader directly, bypassing the manager, the link failure names both stages as
// the path plus .vs and .fs, even though they came from one file.
TEST_F(ShaderTest, LinkFailureNamesBothStageFiles) {
    dir.write("broken.glsl", UNLINKABLE);
    Shader shader;
    LogCapture log;
    EXPECT_FALSE(shader.load(dir.file("broken.glsl")));
    EXPECT_TRUE(log.contains("FAIL: Shader.load: Linkowanie programu nie powiodlo sie \"" + dir.file("broken.glsl.vs") +
                             "\", \"" + dir.file("broken.glsl.fs") + "\""));
    // A failed load leaves the program id at 0.
    EXPECT_EQ(shader.getProgramID(), 0u);
}

// A found location is returned the same on each call; a missing name returns -1 each time.
TEST_F(ShaderTest, LookupsCacheOnlyWhatTheProgramHas) {
    ShaderPtr shader(Engine::RENDER_DEFAULT_SHADER_IMAGE);
    ASSERT_TRUE(shader);
    const int color = shader->getUniform("u_color");
    EXPECT_GE(color, 0);
    EXPECT_EQ(shader->getUniform("u_color"), color);
    EXPECT_EQ(shader->getUniform("u_missing"), -1);
    EXPECT_EQ(shader->getUniform("u_missing"), -1);
    EXPECT_EQ(shader->getUniformBlock("Missing"), GL_INVALID_INDEX);
    EXPECT_NE(shader->getUniformBlock("Uniforms"), GL_INVALID_INDEX);
    // Found names only: u_color and the block.
    LogCapture log;
    // The "uniforms: 2" count in clear's log covers u_color and the Uniforms block only, so
    // neither missing name was stored; clear also zeroes the program id while the handle still
    // holds the shader.
    shader->clear();
    EXPECT_TRUE(log.contains("] [uniforms: 2]"));
    EXPECT_EQ(shader->getProgramID(), 0u);
}

// The samplers sit at locations 3 and 7; units are given in location order from 1, whatever order
// the values were stored in, so unit 0 stays free.
TEST_F(ShaderTest, TextureUniformsTakeUnitsFromOneInLocationOrder) {
    dir.write("layers.glsl", R"(#pragma kelvarix vertex
#version 430 core
void main() { gl_Position = vec4(0.0); }
#pragma kelvarix fragment
#version 430 core
layout(location = 3) uniform sampler2D first;
layout(location = 7) uniform sampler2D second;
out vec4 c;
void main() { c = texture(first, vec2(0.0)) + texture(second, vec2(0.0)); }
)");
    ShaderPtr shader(dir.file("layers.glsl"));
    ASSERT_TRUE(shader);
    // The names are adopted by the texture manager at 1x1 and go with their handles at the end of
    // the test.
    GLuint names[2];
    glGenTextures(2, names);
    TexturePtr a = TextureManager::getInstance().get(names[0], 1, 1);
    TexturePtr b = TextureManager::getInstance().get(names[1], 1, 1);
    // Stored in the order location 7, location 3.
    shader.uniform("second", b);
    shader.uniform("first", a);
    // A copy carries the values along.
    ShaderPtr copy;
    // Assigning the handle copies the stored uniform values, so setUniforms on the copy must set
    // both samplers.
    copy = shader;
    glUseProgram(shader->getProgramID());
    copy.setUniforms();
    GLint unit = -1;
    glGetUniformiv(shader->getProgramID(), 3, &unit);
    EXPECT_EQ(unit, 1);
    glGetUniformiv(shader->getProgramID(), 7, &unit);
    EXPECT_EQ(unit, 2);
    glUseProgram(0);
}

TEST_F(ShaderTest, LastHandleDeletesTheProgram) {
    dir.write("s.glsl", PASS_THROUGH);
    GLuint program = 0;
    {
        ShaderPtr shader(dir.file("s.glsl"));
        ASSERT_TRUE(shader);
        program = shader->getProgramID();
        LogCapture log;
        // An explicit free while this handle still holds the only reference only logs; the program
        // is deleted once the handle leaves the block, and its name leaves the named list with it.
        ShaderManager::getInstance().free(shader, true);
        EXPECT_TRUE(log.contains("DBG : ShaderManager.free: Shader [GLid: " + std::to_string(program) +
                                 "] ma 1 referencji, nie jest kasowany"));
        EXPECT_TRUE(glIsProgram(program));
    }
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_TRUE(ShaderManager::getInstance().getNamed().empty());
}

} // namespace
