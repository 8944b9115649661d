#pragma once
// An off-screen render target: a GL framebuffer object with an optional colour
// texture and an optional depth or depth-and-stencil renderbuffer. Its GL
// objects are released only by `clear`, which the owner calls.

#include <cstdint>

namespace Engine {
namespace Render {

class FrameBuffer {
public:
    // Attachments asked of `init`; DEPTH_STENCIL wins over DEPTH.
    enum Buffers { COLOR = 1, DEPTH = 2, DEPTH_STENCIL = 8 };

    FrameBuffer() {}
    ~FrameBuffer() {}
    // `clear` deletes the GL objects: a copy would delete them twice.
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Releases any earlier target, then makes a complete one of that size.
    // On failure the objects made so far stay for `clear` to release.
    bool init(int width, int height, Buffers flags);
    bool init(int width, int height, int flags) { return init(width, height, static_cast<Buffers>(flags)); }
    // Deletes every object the buffer holds and zeroes every field.
    void clear();

    uint32_t getColorBuffer() const { return colorBuffer; }
    uint32_t getFBO() const { return fbo; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    void getSize(int& width, int& height) const {
        width = this->width;
        height = this->height;
    }

private:
    bool makeDepthBuffer(int width, int height, Buffers flags);
    bool makeColorBuffer(int width, int height);
    bool attach(Buffers flags, uint32_t previousFramebuffer);

    int width = 0;
    int height = 0;
    uint32_t fbo = 0;
    uint32_t depthBuffer = 0;
    uint32_t colorBuffer = 0;
};

} // namespace Render
} // namespace Engine
