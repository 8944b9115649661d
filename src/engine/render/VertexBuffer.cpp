/*
 * Builds textured quads into a pending vertex list, uploads that list into a GL array buffer, and
 * writes and reads the list as a raw file. The draw overloads narrow from sprite to image to
 * texture rectangle, and each ends in the rectangle form, which appends four vertices. finalize
 * moves the pending vertices into the buffer and frees them; after that getSize reports the
 * uploaded count and save has nothing to write. init fills the buffer from the caller's array
 * instead. load replaces the pending list from a file, and a later finalize uploads it.
 */
#include "engine/render/VertexBuffer.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/io/filesystem.h"
#include "engine/math/Orientation.h"
#include "engine/render/Texture.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/glError.h"
#include "engine/render/vertexLayout.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>

namespace Engine {
namespace Render {

// save and load move whole records as bytes, so any change to Vertex changes the file format; 80
// bytes are five vectors of four floats.
static_assert(sizeof(Vertex) == 80, "a vertex record is 20 floats, as the vertex file stores it");

namespace {

// Closes the file on every return from load, the failing ones included.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<std::FILE, FileCloser> File;

// Room for `count` more vertices, grown by doubling so that appending n quads
// one by one costs linear time; false (nothing changed) when memory runs out.
bool makeRoom(std::vector<Vertex>& vertices, size_t count) {
    const size_t needed = vertices.size() + count;
    if (needed <= vertices.capacity())
        return true;
    try {
        // Capacity 8 with 8 held and 4 asked gives needed 12, so 16 is reserved; reserve leaves
        // the vector unchanged when it throws.
        vertices.reserve(std::max(needed, vertices.capacity() * 2));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

bool VertexBuffer::add(const Vertex& vertex) {
    // push_back grows the list itself, so a failed allocation throws out of this call.
    pendingVertices.push_back(vertex);
    return true;
}

bool VertexBuffer::draw(const Math::Orientation& placement, const TexturePtr& texture) {
    if (!texture)
        return false;
    // The whole texture is the rectangle (0, 0, width, height), so u and v run from 0 to 1.
    return draw(placement, texture, 0.0f, 0.0f, static_cast<float>(texture->getW()),
                static_cast<float>(texture->getH()));
}

bool VertexBuffer::draw(const Math::Orientation& placement, const TexturePtr& texture, float x, float y, float w,
                        float h) {
    if (!texture)
        return false;
    const float tw = static_cast<float>(texture->getW());
    const float th = static_cast<float>(texture->getH());
    const Math::Vector p = placement.getPosition();
    const Math::Vector right = placement.getRight() * w;
    const Math::Vector down = placement.getUp() * h;
    // The corners run top-left, top-right, bottom-right, bottom-left; index i pairs each with u[i]
    // and v[i].
    const Math::Vector corners[4] = {p, p + right, p + right - down, p - down};
    // For a 64x32 texture and the rectangle x 16, y 8, w 16, h 8, u is 0.25, 0.5, 0.5, 0.25 and v
    // is 0.25, 0.25, 0.5, 0.5.
    const float u[4] = {x / tw, (w + x) / tw, (w + x) / tw, x / tw};
    const float v[4] = {y / th, y / th, (h + y) / th, (h + y) / th};
    // All four vertices or none.
    if (!makeRoom(pendingVertices, 4))
        return false;
    for (int i = 0; i < 4; ++i)
        pendingVertices.push_back(Vertex(corners[i].x, corners[i].y, corners[i].z, u[i], v[i]));
    return true;
}

bool VertexBuffer::draw(const Math::Orientation& placement, const Graphics::ImagePtr& image) {
    if (!image)
        return false;
    // The image's own texel rectangle selects its region of the texture.
    return draw(placement, image->getTexture(), static_cast<float>(image->getX()), static_cast<float>(image->getY()),
                static_cast<float>(image->getW()), static_cast<float>(image->getH()));
}

bool VertexBuffer::draw(const Math::Orientation& placement, const Graphics::SpritePtr& sprite) {
    // A sprite with no current frame, or a frame with no image, appends nothing.
    const Graphics::Sprite::Frame* frame = sprite.getCurrentFrame();
    if (!frame || !frame->getImage())
        return false;
    return draw(placement, frame->getImage());
}

uint32_t VertexBuffer::getSize() const {
    // Pending vertices win while there are any; otherwise the count last uploaded is reported.
    return pendingVertices.empty() ? uploadedCount : static_cast<uint32_t>(pendingVertices.size());
}

bool VertexBuffer::finalize() {
    // A finalized buffer is left alone, with no GL call.
    if (isFinalized())
        return true;
    if (pendingVertices.empty()) {
        LOG_FAIL("VertexBuffer.finalize: Nie wgrano wierzcholkow");
        return false;
    }
    glGetError();
    LOG_INFO("VertexBuffer.finalize: Finalizowanie bufora, {} wierzcholkow", pendingVertices.size());
    // The GL buffer is made once and reused by every later upload.
    if (vbo == 0) {
        LOG_DBG("VertexBuffer.finalize: Tworzenie VBO");
        glGenBuffers(1, &vbo);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            LOG_FAIL("VertexBuffer.finalize: Nie udalo sie utworzyc VBO");
            LOG_FAIL("VertexBuffer.finalize: {}", glErrorText(error));
            return false;
        }
        LOG_OK("VertexBuffer.finalize: Utworzono VertexBuffer [GLid: {}]", vbo);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    LOG_DBG("VertexBuffer.finalize: Wgrywanie danych do VBO [GLid: {}]", vbo);
    // This count is set before the upload; if the upload fails, the pending list stays, so
    // isFinalized remains false and getSize still reports the pending count.
    uploadedCount = static_cast<uint32_t>(pendingVertices.size());
    glBufferData(GL_ARRAY_BUFFER, uploadedCount * sizeof(Vertex), pendingVertices.data(), GL_STATIC_DRAW);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("VertexBuffer.finalize: Nie udalo sie wgrac danych do VBO [GLid: {}]", vbo);
        LOG_FAIL("VertexBuffer.finalize: {}", glErrorText(error));
        return false;
    }
    // Once uploaded, the quads cost GPU memory only.
    std::vector<Vertex>().swap(pendingVertices);
    LOG_OK("VertexBuffer.finalize: Wgranych wierzcholkow: {} [GLid: {}]", uploadedCount, vbo);
    return true;
}

// Pending vertices are not touched: while any remain, isFinalized is false and getSize reports
// them. A count of 0 leaves the buffer not finalized.
bool VertexBuffer::init(Vertex* vertices, uint32_t count) {
    glGetError();
    LOG_INFO("VertexBuffer.init: Inicjalizacja bufora, {} wierzcholkow", count);
    if (vbo == 0) {
        LOG_DBG("VertexBuffer.init: Tworzenie VBO");
        glGenBuffers(1, &vbo);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            LOG_FAIL("VertexBuffer.init: Nie udalo sie utworzyc VBO");
            LOG_FAIL("VertexBuffer.init: {}", glErrorText(error));
            return false;
        }
        LOG_OK("VertexBuffer.init: Utworzono VertexBuffer [GLid: {}]", vbo);
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    LOG_DBG("VertexBuffer.init: Wgrywanie danych do VBO [GLid: {}]", vbo);
    uploadedCount = count;
    // vertices must hold count records; the product is taken in size_t.
    glBufferData(GL_ARRAY_BUFFER, count * sizeof(Vertex), vertices, GL_STATIC_DRAW);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("VertexBuffer.init: Nie udalo sie wgrac danych do VBO [GLid: {}]", vbo);
        LOG_FAIL("VertexBuffer.init: {}", glErrorText(error));
        return false;
    }
    LOG_OK("VertexBuffer.init: Wgranych wierzcholkow: {} [GLid: {}]", count, vbo);
    return true;
}

void VertexBuffer::clear() {
    // Without a GL buffer even the pending vertices stay.
    if (vbo == 0)
        return;
    LOG_INFO("VertexBuffer.clear: Czyszczenie bufora [GLid: {}][size: {}]", vbo, pendingVertices.size());
    glDeleteBuffers(1, &vbo);
    vbo = 0;
    uploadedCount = 0;
    // Swapping with an empty vector frees the capacity, which clear() on the vector would keep.
    std::vector<Vertex>().swap(pendingVertices);
}

void VertexBuffer::bind() const {
    for (uint32_t i = 0; i < VERTEX_ATTRIBUTE_COUNT; ++i)
        enableVertexAttribute(i);
}

void VertexBuffer::unbind() const {
    for (uint32_t i = 0; i < VERTEX_ATTRIBUTE_COUNT; ++i)
        disableVertexAttribute(i);
}

bool VertexBuffer::save(const std::string& path) const {
    // After finalize the pending list is empty, so an uploaded buffer cannot be saved.
    if (pendingVertices.empty()) {
        LOG_WARN("VertexBuffer.save: Bufor jest pusty lub zamkniety");
        return false;
    }
    // Only a regular file is written (a FIFO without a reader would block the
    // open for ever), and a failed save leaves the old file as it was.
    const uint32_t count = static_cast<uint32_t>(pendingVertices.size());
    // The count and the records are written as raw bytes in host order.
    const IO::WriteStatus status = IO::replaceRegularFile(
        path, {{&count, sizeof(count)}, {pendingVertices.data(), count * sizeof(Vertex)}});
    if (status == IO::WriteStatus::Unopenable) {
        LOG_FAIL("VertexBuffer.save: Nie udalo sie otworzyc pliku \"{}\"", path);
        return false;
    }
    if (status != IO::WriteStatus::Ok) {
        LOG_FAIL("VertexBuffer.save: Wystapil problem przy zapisie do pliku \"{}\"", path);
        return false;
    }
    return true;
}

bool VertexBuffer::load(const std::string& path) {
    // With a GL buffer, this deletes the buffer and the pending list before reading.
    clear();
    // Only a regular file is read: a FIFO would block the open, a device never
    // ends. A save in place that was killed may have left the file part new:
    // its backup is settled first.
    int64_t size = -1;
    File in(IO::openSavedFile(path, size));
    if (!in) {
        LOG_FAIL("VertexBuffer.load: Nie udalo sie otworzyc pliku \"{}\"", path);
        return false;
    }
    uint32_t count = 0;
    if (std::fread(&count, sizeof(count), 1, in.get()) != 1) {
        LOG_FAIL("VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\" (size)", path);
        return false;
    }
    LOG_INFO("VertexBuffer.load: Plik \"{}\" zawiera {} wierzcholkow", path, count);
    // The limit is checked before the count is multiplied, so the byte count stays at most
    // 8,000,000.
    if (count > MAX_FILE_VERTICES) {
        LOG_FAIL("VertexBuffer.load: Ponad 100'000 wierzcholkow wydaje sie malo prawdopodobne - przerywanie");
        return false;
    }
    // The count comes from outside: the records must all be there before the
    // pending list is touched, so a short file leaves it as it was.
    const uint64_t bytes = uint64_t(count) * sizeof(Vertex);
    // A size left at -1 is refused; a count of 3 needs 4 + 240 = 244 bytes.
    if (size < 0 || uint64_t(size) < sizeof(count) + bytes) {
        LOG_FAIL("VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\"", path);
        return false;
    }
    try {
        // resize fills new records with default vertices before they are overwritten.
        pendingVertices.resize(count);
    } catch (const std::bad_alloc&) {
        LOG_FAIL("VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\"", path);
        return false;
    }
    // A count of 0 reads nothing and succeeds with an empty list.
    if (std::fread(pendingVertices.data(), sizeof(Vertex), count, in.get()) != count) {
        LOG_FAIL("VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\"", path);
        return false;
    }
    return true;
}

} // namespace Render
} // namespace Engine
