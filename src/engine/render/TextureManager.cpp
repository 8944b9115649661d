/*
 * Creates, fills and deletes the GL textures behind the texture manager's Texture objects. Each
 * creating path allocates a Texture, gets or adopts a GL name, uploads RGBA pixels and sets
 * filtering inside a BindingKeeper scope. It lists the texture only after every GL step has
 * passed; on failure it deletes what it made and returns an empty handle. Errors are cleared with
 * glGetError before each checked step, so a check sees only the calls just made. release is where
 * a listed texture's GL name is deleted, after the binding cache forgets it.
 */
#include "engine/render/TextureManager.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Bitmap.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/glError.h"

#include <GL/glew.h>

namespace Engine {
namespace Render {

namespace {

// Binds a texture on the active unit and binds the one found there again when
// it goes, on every way out; uploads do not pass the renderer's cache.
class BindingKeeper {
public:
    // Reads the binding on the active unit before replacing it, and the destructor puts it back;
    // the TextureBindings cache is neither read nor changed, so its record stays right.
    explicit BindingKeeper(GLuint id) {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, id);
    }
    ~BindingKeeper() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); }
    BindingKeeper(const BindingKeeper&) = delete;
    BindingKeeper& operator=(const BindingKeeper&) = delete;

private:
    GLint previous = 0;
};

// Replaces level 0 with width by height 8-bit RGBA texels taken from the bitmap's pixels, so those
// pixels must span at least width*height*4 bytes.
void uploadPixels(const Graphics::Bitmap& bitmap, int width, int height) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.getPixels());
}

// Acts on whatever texture is bound, so it is called only inside a BindingKeeper scope; repeat
// wrapping tiles coordinates outside 0 to 1.
void setParameters(GLint minFilter, GLint magFilter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Deletes a texture that never reached the lists, with its GL name.
void discard(Texture* texture) {
    // An id of 0 means generate got no GL name, so there is nothing to delete.
    const GLuint id = texture->getTextureID();
    if (id != 0)
        glDeleteTextures(1, &id);
    delete texture;
}

} // namespace

TextureManager& TextureManager::getInstance() {
    static TextureManager instance;
    return instance;
}

bool TextureManager::generate(Texture& texture) const {
    // Clears any pending error, so the caller's next glGetError reports only glGenTextures.
    glGetError();
    GLuint id = 0;
    glGenTextures(1, &id);
    texture.id = id;
    return id != 0;
}

bool TextureManager::upload(Texture& texture, const Graphics::Bitmap& bitmap, const std::string& path) const {
    const bool generated = generate(texture);
    GLenum error = glGetError();
    if (!generated || error != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get: Nie udalo sie dostac tekstury dla \"{}\"", path);
        LOG_FAIL("TextureManager.get: Blad: {}", glErrorText(error));
        return false;
    }
    // The sizes are recorded first because the upload below reads them back as its width and
    // height.
    texture.width = bitmap.getW();
    texture.height = bitmap.getH();
    LOG_DBG("TextureManager.get: Tekstura wygenerowana [GLid: {}]", texture.id);

    BindingKeeper binding(texture.id);
    uploadPixels(bitmap, texture.width, texture.height);
    error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get: Nie udalo sie wygenerowac tekstury dla \"{}\"", path);
        LOG_FAIL("TextureManager.get: Blad: {}", glErrorText(error));
        return false;
    }
    // File textures are smoothed when shrunk and kept sharp when enlarged; the other creators use
    // nearest both ways.
    setParameters(GL_LINEAR, GL_NEAREST);
    error = glGetError();
    // The texture is still used when its parameters could not be set.
    if (error != GL_NO_ERROR)
        LOG_WARN("TextureManager.get: Nie udalo sie ustawic parametrow \"{}\"\n\terr: {:04X} ({})", path, error, error);
    return true;
}

TexturePtr TextureManager::get(const std::string& path) {
    // A cached path yields another handle on the same texture, with no file or GL work.
    if (Texture* cached = find(path))
        return TexturePtr(cached);
    LOG_INFO("TextureManager.get: Wczytywanie \"{}\"", path);
    Texture* texture = allocate(path);
    if (!texture) {
        LOG_FAIL("TextureManager.get: Nie udalo sie zajac miejsca na rysunek");
        return TexturePtr();
    }
    LOG_DBG("TextureManager.get: Zaalokowano pamiec");
    // Held only for the upload: the decoded pixels go with this handle.
    Graphics::BitmapPtr bitmap(path);
    if (!bitmap) {
        LOG_FAIL("TextureManager.get: Nie udalo sie wczytac grafiki \"{}\"", path);
        // No GL name exists yet, so a plain delete is enough.
        delete texture;
        return TexturePtr();
    }
    if (!upload(*texture, *bitmap, path)) {
        // discard also deletes the GL name that generate made.
        discard(texture);
        return TexturePtr();
    }
    LOG_OK("TextureManager.get: Wczytano \"{}\" [GLid: {}]", path, texture->id);
    // The texture is listed under the path only after every step has passed, so a path that failed
    // is tried afresh on the next call.
    add(texture, path);
    return TexturePtr(texture);
}

TexturePtr TextureManager::get(const Graphics::Bitmap& bitmap) {
    LOG_INFO("TextureManager.get: Wczytywanie z surface");
    // The bitmap's name only labels the texture; it is added below without a key.
    Texture* texture = allocate(bitmap.getName());
    if (!texture) {
        LOG_FAIL("TextureManager.get(surface): Nie udalo sie zajac miejsca na rysunek");
        return TexturePtr();
    }
    texture->width = bitmap.getW();
    texture->height = bitmap.getH();
    const bool generated = generate(*texture);
    // generate cleared any older error, so this sees only glGenTextures.
    if (!generated || glGetError() != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get(surface): Nie udalo sie dostac tekstury");
        discard(texture);
        return TexturePtr();
    }
    BindingKeeper binding(texture->id);
    uploadPixels(bitmap, texture->width, texture->height);
    setParameters(GL_NEAREST, GL_NEAREST);
    // One check covers both the pixel upload and the parameters.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get(surface): Nie udalo sie wygenerowac tekstury\n\terr: {:04X} ({})", error, error);
        // The texture is still bound here; GL drops the bindings of a deleted texture, and the
        // keeper then binds the previous one back.
        discard(texture);
        return TexturePtr();
    }
    LOG_DBG("TextureManager.get(surface): Wczytano [GLid: {}]", texture->id);
    add(texture);
    return TexturePtr(texture);
}

TexturePtr TextureManager::get(const Texture& texture, const Graphics::Bitmap& bitmap) {
    // The upload rewrites level 0 at the texture's recorded size, so the sizes must match exactly:
    // a 64x32 texture refuses a 64x33 bitmap.
    if (texture.getW() != bitmap.getW() || texture.getH() != bitmap.getH()) {
        LOG_FAIL("TextureManager.get: Nie udalo sie zaktualizowac tekstury - rozne wymiary");
        return TexturePtr();
    }
    if (!isListed(&texture)) {
        LOG_FAIL("TextureManager.get: Nie udalo sie zaktualizowac tekstury - nie znaleziono na liscie");
        return TexturePtr();
    }
    glGetError();
    BindingKeeper binding(texture.getTextureID());
    uploadPixels(bitmap, texture.getW(), texture.getH());
    setParameters(GL_NEAREST, GL_NEAREST);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get: Nie udalo sie wygenerowac tekstury\n\terr: {:04X} ({})", error, error);
        return TexturePtr();
    }
    return TexturePtr(&texture);
}

TexturePtr TextureManager::get(uint32_t id, int width, int height) {
    LOG_INFO("TextureManager.get: Tworzenie z tekstury");
    // From here the GL name belongs to this texture, and release deletes it later.
    Texture* texture = allocate("<unnamed>");
    if (!texture) {
        LOG_FAIL("TextureManager.get(texture): Nie udalo sie zajac miejsca na rysunek");
        return TexturePtr();
    }
    texture->id = id;
    texture->width = width;
    texture->height = height;
    glGetError();
    BindingKeeper binding(id);
    // Only filtering and wrapping are set; the adopted texture's pixels and the given size are
    // taken as they are.
    setParameters(GL_NEAREST, GL_NEAREST);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("TextureManager.get(texture): Nie udalo sie wygenerowac tekstury\n\terr: {:04X} ({})", error, error);
        // The GL texture stays the caller's.
        delete texture;
        return TexturePtr();
    }
    LOG_DBG("TextureManager.get(texture): Wczytano [GLid: {}]", id);
    add(texture);
    return TexturePtr(texture);
}

void TextureManager::logKept(const Texture& texture) const {
    LOG_DBG("TextureManager.free: Rysunek \"{}\" ma {} referencji, nie jest kasowany", texture.getName(),
            texture.refs());
}

void TextureManager::logNamedRemoval(const std::string& key) const {
    LOG_DBG("TextureManager.free: Kasowanie nazwanego rysunku \"{}\"", key);
}

void TextureManager::release(const Texture& texture) const {
    const GLuint id = texture.getTextureID();
    // A later texture given the same name must be bound again.
    TextureBindings::getInstance().unbind(id);
    // GL resets any binding of the deleted name to 0, which matches what the cache now holds.
    if (id != 0)
        glDeleteTextures(1, &id);
    LOG_DBG("TextureManager.free: Kasowanie \"{}\" [GLid: {}]", texture.getName(), id);
}

} // namespace Render
} // namespace Engine

