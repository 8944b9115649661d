/*
 * Runs the renderer for tests and reads back what it drew: startRenderer brings up SDL video and
 * then the renderer while a LogCapture collects what init logs, RendererTest does that once per
 * suite and shares the outcome with every test through static fields, and the GL helpers save and
 * put back each binding they change so the renderer's own state is left as they found it.
 */
#include "support/RenderTestSupport.h"

#include "engine/render/FrameBuffer.h"
#include "engine/render/Render.h"
#include "engine/render/TextureManager.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <fmt/format.h>

namespace RenderTestSupport {

bool startRenderer(std::string* initLog) {
    std::string error;
    if (!TestSupport::startVideo(error)) {
        if (initLog) {
            *initLog = error;
        }
        return false;
    }
    TestSupport::LogCapture capture;
    bool ok = Engine::Render::getInstance()->init(1280, 1024, "vexmora.exe has crashed", "data/image/icon.png",
                                                  Engine::Render::FULLSCREEN_WINDOW);
    if (initLog) {
        *initLog = capture.text();
    }
    return ok;
}

void stopRenderer() {
    // SDL stays up: starting its video again in the same process now and
    // then leaves GLEW without an X display at the next glewInit.
    Engine::Render::getInstance()->clear();
}

bool RendererTest::started = false;
std::string RendererTest::initLog;

void RendererTest::SetUpTestSuite() {
    // A failure is only recorded here; each test's SetUp then reports it together with the init
    // log.
    started = startRenderer(&initLog);
}

void RendererTest::TearDownTestSuite() {
    stopRenderer();
}

void RendererTest::SetUp() {
    ASSERT_TRUE(started) << initLog;
    renderer = Engine::Render::getInstance();
}

Rgba readPixel(const Engine::Render::FrameBuffer& frameBuffer, int x, int y) {
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer.getFBO());
    // llvmpipe rasterises on threads, and a read does not always wait for a
    // pass that only clears the target: wait for everything first.
    glFinish();
    // Zeroed, so a read that writes nothing returns 0 in every channel.
    uint8_t texel[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    Rgba c;
    c.r = texel[0];
    c.g = texel[1];
    c.b = texel[2];
    c.a = texel[3];
    return c;
}

bool near(const Rgba& actual, const Rgba& expected, int tolerance) {
    // Both differences are checked, so the test is symmetric: with tolerance 2, 200 against 198
    // passes and 197 fails.
    auto close = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b) &&
           close(actual.a, expected.a);
}

std::string toString(const Rgba& c) {
    return fmt::format("({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}

Engine::Render::TexturePtr makeTexture(int w, int h, const std::vector<uint8_t>& texels) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Put back before the manager is asked for the texture, so the caller's binding survives.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return Engine::Render::TextureManager::getInstance().get(id, w, h);
}

std::vector<uint8_t> solidTexels(int w, int h, const Rgba& c) {
    std::vector<uint8_t> texels;
    // Four bytes per texel in R, G, B, A order: a 2 x 2 texture gives 16 bytes, the colour
    // repeated four times.
    for (int i = 0; i < w * h; ++i) {
        texels.insert(texels.end(), { uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a) });
    }
    return texels;
}

void pixelCamera(Engine::Render::Camera& camera, int w, int h, float d) {
    float fw = static_cast<float>(w);
    float fh = static_cast<float>(h);
    camera.ortho(fw, fh, 1.0f, 2048.0f);
    // Both points sit over the picture's centre and differ only by d in z, with y as up: for a 640
    // x 480 picture that centre is (320, 240).
    camera.lookAt(Engine::Math::Vector(fw / 2, fh / 2, 0, 0), Engine::Math::Vector(fw / 2, fh / 2, d, 0),
                  Engine::Math::Vector(0, 1, 0, 0));
}

} // namespace RenderTestSupport
