#include "WindowShot.h"

#include <GL/glew.h>
#include <stb/stb_image_write.h>

namespace Bench {

bool WindowShot::armed = false;
int WindowShot::width = 0;
int WindowShot::height = 0;
std::vector<unsigned char> WindowShot::pixels;

void WindowShot::arm() {
    armed = true;
}

void WindowShot::beforeSwap(SDL_Window* window) {
    if (!armed)
        return;
    armed = false;
    SDL_GL_GetDrawableSize(window, &width, &height);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    // The renderer's read binding is put back, so the frame goes on as without the shot.
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
}

bool WindowShot::write(const std::string& path) {
    if (pixels.empty())
        return false;
    // GL's rows start at the bottom; a PNG's at the top.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4) != 0;
}

} // namespace Bench
