/*
 * Builds an OpenGL framebuffer object with an optional depth or depth-stencil renderbuffer and an
 * optional RGBA colour texture, and releases them again. init first clears any earlier objects,
 * then makes the depth buffer, the colour texture and the framebuffer in that order, and attach
 * joins them and checks completeness. The steps read the renderbuffer, texture and framebuffer
 * bindings before changing them so they can bind them again. A failure returns false and leaves
 * the objects made so far for the next clear or init.
 */
#include "engine/render/FrameBuffer.h"

#include "engine/debug/Log.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/glError.h"

#include <GL/glew.h>

namespace Engine {
namespace Render {

namespace {

// A step's GL check: logs a pending error with the check's own number and goes on.
void checkStep(int site) {
    // glGetError reports one pending flag and resets it. Errors found here are only logged and
    // never stop init.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    LOG_FAIL("FrameBuffer.init: {}", site);
    LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(error));
}

// Names the known incomplete statuses. Any other value is logged only as the number attach already
// wrote.
void logIncompleteStatus(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_UNDEFINED ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER ");
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_UNSUPPORTED  ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE  ");
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS:
        LOG_FAIL("FrameBuffer.init: GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS ");
        break;
    case GL_INVALID_ENUM:
        LOG_FAIL("FrameBuffer.init: GL_INVALID_ENUM ");
        break;
    default:
        break;
    }
}

} // namespace

bool FrameBuffer::init(int width, int height, Buffers flags) {
    // A second init releases the earlier objects. width and height are reset to 0 there and set
    // again only when every step succeeds, so a failed init leaves 0 by 0.
    clear();
    LOG_DBG("FrameBuffer.init: Tworzenie FrameBuffera, {}x{}px", width, height);
    // Either depth flag makes the renderbuffer, and makeDepthBuffer picks its format.
    if (flags & (DEPTH | DEPTH_STENCIL)) {
        if (!makeDepthBuffer(width, height, flags))
            return false;
    } else {
        LOG_DBG("FrameBuffer.init: DepthBuffer nie zostanie utworzony");
    }
    if (flags & COLOR) {
        if (!makeColorBuffer(width, height))
            return false;
    } else {
        LOG_DBG("FrameBuffer.init: ColorBuffer nie zostanie utworzony");
    }
    // Read before the new framebuffer is bound, so attach can restore the draw binding afterwards.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    checkStep(__LINE__);
    glGenFramebuffers(1, &fbo);
    if (fbo == 0) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie utworzyc FrameBuffer");
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(glGetError()));
        return false;
    }
    if (!attach(flags, static_cast<uint32_t>(previous)))
        return false;
    this->width = width;
    this->height = height;
    return true;
}

bool FrameBuffer::makeDepthBuffer(int width, int height, Buffers flags) {
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    LOG_DBG("Aktualnie zbindowany render buffer: {}", previous);
    checkStep(__LINE__);
    glGenRenderbuffers(1, &depthBuffer);
    if (depthBuffer == 0) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie utworzyc RenderBuffer");
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(glGetError()));
        return false;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    // DEPTH_STENCIL wins when both flags are set, which matches the attachment point attach
    // chooses.
    if (flags & DEPTH_STENCIL) {
        LOG_DBG("FrameBuffer.init: GL_DEPTH24_STENCIL8");
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    } else {
        LOG_DBG("FrameBuffer.init: GL_DEPTH_COMPONENT");
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, width, height);
    }
    // This single check also covers any error left by the generate and bind calls above.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie zajac pamieci na RenderBuffer");
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(error));
        return false;
    }
    LOG_DBG("FrameBuffer.init: RenderBuffer zrobiony");
    // A previous binding of 0 is not restored, so the new renderbuffer stays bound. The failure
    // return above also leaves it bound.
    if (previous != 0)
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
    return true;
}

bool FrameBuffer::makeColorBuffer(int width, int height) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    checkStep(__LINE__);
    glGenTextures(1, &colorBuffer);
    if (colorBuffer == 0) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie utworzyc tekstury");
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(glGetError()));
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, colorBuffer);
    // Magnification is nearest and minification linear, which needs no mipmap levels, so the
    // single level allocated below completes the texture. Mirrored repeat covers reads outside
    // 0..1.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    // A null data pointer allocates width by height RGBA bytes without uploading anything.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The previous texture, 0 included, is bound again before the error check, so the check covers
    // the whole setup.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie zajac pamieci na teksture");
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(error));
        return false;
    }
    LOG_DBG("FrameBuffer.init: Tekstura zrobiona");
    return true;
}

bool FrameBuffer::attach(Buffers flags, uint32_t previousFramebuffer) {
    LOG_DBG("Bindowanie FBO: {}", fbo);
    // GL_FRAMEBUFFER binds both the draw and the read target to the new object.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    checkStep(__LINE__);
    if (flags & COLOR) {
        LOG_DBG("FrameBuffer.init: Bind color, tex {}", colorBuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorBuffer, 0);
        checkStep(__LINE__);
    }
    if (flags & DEPTH_STENCIL) {
        LOG_DBG("FrameBuffer.init: Bind depth/stencil");
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        checkStep(__LINE__);
    } else if (flags & DEPTH) {
        LOG_DBG("FrameBuffer.init: Bind depth");
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
        checkStep(__LINE__);
    }
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        LOG_FAIL("FrameBuffer.init: FrameBuffer nie jest kompletny");
        LOG_FAIL("FrameBuffer.init: Blad: {}", static_cast<unsigned>(status));
        logIncompleteStatus(status);
        // An incomplete object puts back only the draw binding before returning false.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousFramebuffer);
        return false;
    }
    LOG_OK("FrameBuffer.init: Utworzono FrameBuffer [GLid: {}]", fbo);
    // Clears the new object's colour and depth while it is still the draw target.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The read binding stays on the new target.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, previousFramebuffer);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("FrameBuffer.init: Nie udalo sie zbindowac poprzedniego FBO (id: {})", previousFramebuffer);
        LOG_FAIL("FrameBuffer.init: Blad: {}", glErrorText(error));
        return false;
    }
    return true;
}

void FrameBuffer::clear() {
    // Also what a failed init left before its framebuffer object existed.
    if (fbo == 0 && depthBuffer == 0 && colorBuffer == 0)
        return;
    if (depthBuffer != 0)
        glDeleteRenderbuffers(1, &depthBuffer);
    if (colorBuffer != 0) {
        // A later texture given the same name must be bound again.
        TextureBindings::getInstance().unbind(colorBuffer);
        glDeleteTextures(1, &colorBuffer);
    }
    if (fbo != 0)
        glDeleteFramebuffers(1, &fbo);
    // Logged before the field is zeroed, so the message shows the deleted name.
    LOG_DBG("FrameBuffer.clear: Kasowanie FBO [GLid: {}]", fbo);
    // Every name returns to 0, so a second clear returns at the first check.
    width = 0;
    height = 0;
    fbo = 0;
    depthBuffer = 0;
    colorBuffer = 0;
}

} // namespace Render
} // namespace Engine
