/*
 * Checks, in a live GL context set up by GLTest, how FrameBuffer::init builds a colour texture and
 * a depth renderbuffer for each flag set, which bindings it leaves, how it reports an incomplete
 * target or a failed allocation, and how clear and a repeated init release GL objects. Before each
 * test the fixture binds a framebuffer of its own, so tests can check that init returns drawing to
 * the caller's target. Counts of textures and renderbuffers, taken before and after a call, show
 * what that call created or deleted.
 */
#include "engine/render/FrameBuffer.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <type_traits>

using Engine::Render::FrameBuffer;
using TestSupport::LogCapture;

// A frame buffer's clear deletes its GL objects: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<FrameBuffer> && !std::is_copy_assignable_v<FrameBuffer>);

namespace {

// Reads one integer of GL state, such as a framebuffer binding, for comparison with the target's
// names.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Queries whatever framebuffer is bound for reading. After a successful init that is the new
// target, so tests can inspect it without rebinding.
GLint attachment(GLenum point, GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, point, name, &value);
    return value;
}

class FrameBufferTest : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A distinct framebuffer stands for whatever the caller had bound.
        glGenFramebuffers(1, &previous);
        glBindFramebuffer(GL_FRAMEBUFFER, previous);
    }
    void TearDown() override {
        target.clear();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Unbinds first so the framebuffer is not deleted while it is still bound.
        glDeleteFramebuffers(1, &previous);
        GLTest::TearDown();
    }
    // The framebuffer that stands for the caller's; the tests compare the draw binding against it
    // after init.
    GLuint previous = 0;
    FrameBuffer target;
};

TEST_F(FrameBufferTest, CompleteTargetsWithTheRenderersFlags) {
    struct Case {
        const char* name;
        int flags;
        bool color;
        GLenum depthPoint;
        const char* depthLine;
    };
    // The third case sets DEPTH and DEPTH_STENCIL but not COLOR. It expects a combined 24/8
    // renderbuffer at the depth-stencil point and no colour texture.
    const Case cases[] = {
        {"colour only (the GUI buffer)", FrameBuffer::COLOR, true, GL_NONE,
         "DBG : FrameBuffer.init: DepthBuffer nie zostanie utworzony"},
        {"colour and depth (the screen buffer)", FrameBuffer::COLOR | FrameBuffer::DEPTH, true, GL_DEPTH_ATTACHMENT,
         "DBG : FrameBuffer.init: GL_DEPTH_COMPONENT"},
        {"depth and stencil win over depth", FrameBuffer::DEPTH | FrameBuffer::DEPTH_STENCIL, false,
         GL_DEPTH_STENCIL_ATTACHMENT, "DBG : FrameBuffer.init: GL_DEPTH24_STENCIL8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's init left its target bound for reading, so each case rebinds the
        // caller's framebuffer to start from the same state.
        glBindFramebuffer(GL_FRAMEBUFFER, previous);
        const int renderbuffers = TestSupport::countRenderbuffers();
        LogCapture log;
        ASSERT_TRUE(target.init(32, 16, c.flags));
        // No step's GL check found an error.
        EXPECT_FALSE(log.contains("FAIL")) << log.text();
        EXPECT_TRUE(log.contains(c.depthLine));
        EXPECT_TRUE(log.contains("OK  : FrameBuffer.init: Utworzono FrameBuffer [GLid: " +
                                 std::to_string(target.getFBO()) + "]"));
        EXPECT_EQ(target.getWidth(), 32);
        EXPECT_EQ(target.getHeight(), 16);
        // Drawing goes back to the caller's target; reading stays on the new one.
        EXPECT_EQ(static_cast<GLuint>(integer(GL_DRAW_FRAMEBUFFER_BINDING)), previous);
        EXPECT_EQ(static_cast<GLuint>(integer(GL_READ_FRAMEBUFFER_BINDING)), target.getFBO());
        EXPECT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  static_cast<GLint>(target.getColorBuffer()));
        EXPECT_EQ(target.getColorBuffer() != 0, c.color);
        // A depth or depth-stencil case adds exactly one renderbuffer, and the colour-only case
        // adds none.
        EXPECT_EQ(TestSupport::countRenderbuffers() - renderbuffers, c.depthPoint == GL_NONE ? 0 : 1);
        if (c.depthPoint == GL_DEPTH_STENCIL_ATTACHMENT) {
            EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE), 8);
            EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE), 24);
        } else if (c.depthPoint == GL_DEPTH_ATTACHMENT) {
            EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
        }
        // Releasing here keeps the next case's renderbuffer baseline equal to this one's.
        target.clear();
    }
}

TEST_F(FrameBufferTest, NewTargetIsClearedWithTheCurrentClearColour) {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    ASSERT_TRUE(target.init(8, 8, FrameBuffer::COLOR | FrameBuffer::DEPTH));
    unsigned char pixel[4] = {};
    // Reading works without a bind because init leaves the new target bound for reading.
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The clear colour 0.2, 0.4, 0.6 times 255 gives 51, 102 and 153. The tolerance of 1 allows
    // for rounding, and alpha 1.0 gives exactly 255.
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
    EXPECT_EQ(pixel[3], 255);
    // Restores the default clear colour so later tests in the same context are unaffected.
    glClearColor(0, 0, 0, 0);
}

TEST_F(FrameBufferTest, IncompleteTargetNamesItsStatusAndRestoresDrawing) {
    LogCapture log;
    // With flags 0 nothing is attached, so the completeness check fails. The log gives the status
    // both as a number and by name.
    EXPECT_FALSE(target.init(8, 8, 0));
    EXPECT_TRUE(log.contains("FAIL: FrameBuffer.init: FrameBuffer nie jest kompletny"));
    EXPECT_TRUE(log.contains("FAIL: FrameBuffer.init: Blad: 36055\n"));
    EXPECT_TRUE(log.contains("FAIL: FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT \n"));
    EXPECT_EQ(static_cast<GLuint>(integer(GL_DRAW_FRAMEBUFFER_BINDING)), previous);
    // On failure the width stays 0 but the FBO name is kept, so only clear deletes it.
    EXPECT_EQ(target.getWidth(), 0);
    const GLuint fbo = target.getFBO();
    EXPECT_NE(fbo, 0u);
    target.clear();
    EXPECT_FALSE(glIsFramebuffer(fbo));
}

TEST_F(FrameBufferTest, FailureBeforeTheFramebufferObjectLeavesNothingAfterClear) {
    // A size this far beyond GL_MAX_TEXTURE_SIZE cannot be allocated, so init fails at its first
    // storage step, before any framebuffer object exists.
    const int huge = integer(GL_MAX_TEXTURE_SIZE) * 4;
    {
        SCOPED_TRACE("colour texture");
        LogCapture log;
        EXPECT_FALSE(target.init(huge, huge, FrameBuffer::COLOR));
        EXPECT_TRUE(log.contains("FAIL: FrameBuffer.init: Nie udalo sie zajac pamieci na teksture"));
        // The failed texture still belongs to the target until clear.
        const GLuint texture = target.getColorBuffer();
        EXPECT_EQ(target.getFBO(), 0u);
        ASSERT_NE(texture, 0u);
        EXPECT_TRUE(glIsTexture(texture));
        target.clear();
        EXPECT_FALSE(glIsTexture(texture));
        EXPECT_EQ(target.getColorBuffer(), 0u);
    }
    {
        SCOPED_TRACE("depth renderbuffer");
        const int renderbuffers = TestSupport::countRenderbuffers();
        LogCapture log;
        EXPECT_FALSE(target.init(huge, huge, FrameBuffer::DEPTH));
        EXPECT_TRUE(log.contains("FAIL: FrameBuffer.init: Nie udalo sie zajac pamieci na RenderBuffer"));
        // The renderbuffer generated before the failed allocation stays counted until clear
        // removes it.
        EXPECT_EQ(TestSupport::countRenderbuffers(), renderbuffers + 1);
        target.clear();
        EXPECT_EQ(TestSupport::countRenderbuffers(), renderbuffers);
    }
}

TEST_F(FrameBufferTest, ClearDeletesEverythingOnceAndOnlyOnce) {
    {
        LogCapture log;
        // Clearing a target that was never initialised deletes nothing and logs nothing.
        target.clear();
        EXPECT_EQ(log.text(), "");
    }
    ASSERT_TRUE(target.init(16, 16, FrameBuffer::COLOR | FrameBuffer::DEPTH));
    const GLuint fbo = target.getFBO();
    const GLuint texture = target.getColorBuffer();
    const int renderbuffers = TestSupport::countRenderbuffers();
    LogCapture log;
    target.clear();
    EXPECT_TRUE(log.contains("DBG : FrameBuffer.clear: Kasowanie FBO [GLid: " + std::to_string(fbo) + "]"));
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(texture));
    // The one renderbuffer fewer is the depth buffer made by init.
    EXPECT_EQ(TestSupport::countRenderbuffers(), renderbuffers - 1);
    int width = -1, height = -1;
    target.getSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(target.getFBO(), 0u);
}

TEST_F(FrameBufferTest, SecondInitReleasesTheFirstTarget) {
    const int textures = TestSupport::countTextures();
    const int renderbuffers = TestSupport::countRenderbuffers();
    ASSERT_TRUE(target.init(16, 16, FrameBuffer::COLOR | FrameBuffer::DEPTH));
    // The second init runs without a clear. Only one texture and one renderbuffer remain, so the
    // first target's objects were released.
    ASSERT_TRUE(target.init(8, 4, FrameBuffer::COLOR | FrameBuffer::DEPTH));
    EXPECT_EQ(TestSupport::countTextures(), textures + 1);
    EXPECT_EQ(TestSupport::countRenderbuffers(), renderbuffers + 1);
    EXPECT_EQ(target.getWidth(), 8);
    EXPECT_EQ(target.getHeight(), 4);
}

} // namespace
