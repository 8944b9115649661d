/*
 * Tests VertexBuffer, which collects vertices appended by draw and add as pending until finalize
 * uploads them to a GL buffer. draw turns a texture, an image region or a sprite's current frame
 * into four vertices placed by an Orientation plus an offset; positions come from pixel sizes and
 * uvs from the region divided by the texture size. Pending vertices are read back through the file
 * save writes, and uploaded ones through glGetBufferSubData. SetUp adopts a 64x32 texture for
 * every test, and TearDown clears the buffer and drops that texture before the base tear-down.
 */
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/math/Orientation.h"
#include "engine/render/TextureManager.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/Vertex.h"
#include "engine/render/VertexBuffer.h"

#include "support/GpuTestSupport.h"
#include "support/MathTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Engine::Graphics::ImageManager;
using Engine::Graphics::ImagePtr;
using Engine::Graphics::SpritePtr;
using Engine::Math::Orientation;
using Engine::Math::Vector;
using Engine::Render::TextureManager;
using Engine::Render::TexturePtr;
using Engine::Render::Vertex;
using Engine::Render::VertexBuffer;
using TestSupport::LogCapture;
using TestSupport::VectorNear;

namespace {

class VertexBufferTest : public TestSupport::GLTest {
protected:
    // The texture has no pixels; only its adopted 64x32 size matters, because that size is what
    // quad sizes and uvs are computed from.
    void SetUp() override {
        GLTest::SetUp();
        GLuint id = 0;
        glGenTextures(1, &id);
        texture = TextureManager::getInstance().get(id, 64, 32);
        ASSERT_TRUE(texture);
    }
    void TearDown() override {
        // The buffer is cleared and the texture handle reset before the base tear-down, so their
        // GL objects are deleted first.
        buffer.clear();
        texture = TexturePtr();
        GLTest::TearDown();
    }

    // The pending vertices, through the vertex file.
    std::vector<Vertex> pending() const {
        TestSupport::TempDir dir;
        EXPECT_TRUE(buffer.save(dir.file("pending.vb")));
        const std::string file = TestSupport::readFile(dir.file("pending.vb"));
        // The file is read as a 4-byte prefix followed by raw Vertex records, so the count is
        // (size - 4) / sizeof(Vertex).
        std::vector<Vertex> vertices((file.size() - 4) / sizeof(Vertex));
        std::memcpy(vertices.data(), file.data() + 4, vertices.size() * sizeof(Vertex));
        return vertices;
    }

    // The vertices uploaded into the GL buffer.
    std::vector<Vertex> uploaded() const {
        // Uses getSize as the vertex count, which matches what is uploaded only right after
        // finalize; appending afterwards changes getSize to the new pending count.
        std::vector<Vertex> vertices(buffer.getSize());
        glBindBuffer(GL_ARRAY_BUFFER, buffer.getVBO());
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, vertices.size() * sizeof(Vertex), vertices.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return vertices;
    }

    TexturePtr texture;
    VertexBuffer buffer;
};

TEST_F(VertexBufferTest, QuadOfATextureRegionHangsDownFromThePlacement) {
    // Region at (16, 8), 32x16 on the 64x32 texture: the uvs run from 16/64 = 0.25 and 8/32 = 0.25
    // to 48/64 = 0.75 and 24/32 = 0.75.
    ASSERT_TRUE(buffer.draw(Orientation::FLAT_XY + Vector(10, 20, 0, 0), texture, 16, 8, 32, 16));
    const std::vector<Vertex> quad = pending();
    ASSERT_EQ(quad.size(), 4u);
    // The corners go clockwise from the placement point (10, 20): x grows by the region width 32
    // to 42, and y falls by the height 16 to 4.
    const Vector corners[4] = {Vector(10, 20, 0, 0), Vector(42, 20, 0, 0), Vector(42, 4, 0, 0), Vector(10, 4, 0, 0)};
    const Vector uvs[4] = {Vector(0.25f, 0.25f, 0, 0), Vector(0.75f, 0.25f, 0, 0), Vector(0.75f, 0.75f, 0, 0),
                           Vector(0.25f, 0.75f, 0, 0)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_THAT(quad[i].position, VectorNear(corners[i], 1e-6));
        EXPECT_THAT(quad[i].uv, VectorNear(uvs[i], 1e-6));
        EXPECT_THAT(quad[i].color, VectorNear(Vector(1, 1, 1, 1), 0));
    }
}

TEST_F(VertexBufferTest, WholeTextureQuadAndTheGuiPlacement) {
    // With no region given, the quad covers the whole 64x32 texture and its uvs run from 0 to 1.
    ASSERT_TRUE(buffer.draw(Orientation::GUI, texture));
    const std::vector<Vertex> quad = pending();
    ASSERT_EQ(quad.size(), 4u);
    // Up is -y in screen space, so the quad grows downwards on screen: y increases.
    EXPECT_THAT(quad[0].position, VectorNear(Vector(0, 0, 0, 0), 0));
    EXPECT_THAT(quad[1].position, VectorNear(Vector(64, 0, 0, 0), 0));
    EXPECT_THAT(quad[2].position, VectorNear(Vector(64, 32, 0, 0), 0));
    EXPECT_THAT(quad[3].position, VectorNear(Vector(0, 32, 0, 0), 0));
    EXPECT_THAT(quad[0].uv, VectorNear(Vector(0, 0, 0, 0), 0));
    EXPECT_THAT(quad[2].uv, VectorNear(Vector(1, 1, 0, 0), 0));
}

// An empty handle has no texture to size the quad by: nothing is appended.
TEST_F(VertexBufferTest, EmptyHandlesAppendNothing) {
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, TexturePtr()));
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, TexturePtr(), 0, 0, 8, 8));
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, ImagePtr()));
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, SpritePtr()));
    // The failed draws appended nothing; one successful draw then adds exactly four vertices, and
    // a later failed draw leaves them at four.
    EXPECT_EQ(0u, buffer.getSize());
    ASSERT_TRUE(buffer.draw(Orientation::FLAT_XY, texture));
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, TexturePtr()));
    EXPECT_EQ(4u, buffer.getSize());
}

TEST_F(VertexBufferTest, ImageQuadsAreUploadedOnceByFinalize) {
    // An image covering the same 32x16 region, created with an empty name.
    ImagePtr frame = ImageManager::getInstance().get(texture, 16, 8, 32, 16, "");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(buffer.getSize(), 4u * k) << "quad " << k << " starts at index 4k";
        // The three quads are offset along x by 0, 100 and 200.
        ASSERT_TRUE(buffer.draw(Orientation::FLAT_XY + Vector(k * 100.0f, 0, 0, 0), frame));
    }
    const std::vector<Vertex> expected = pending();
    EXPECT_EQ(buffer.getSize(), 12u);
    EXPECT_FALSE(buffer.isFinalized());
    ASSERT_TRUE(buffer.finalize());
    EXPECT_TRUE(buffer.isFinalized());
    // finalize keeps getSize at 12, and the GPU copy must match the pending bytes exactly.
    EXPECT_EQ(buffer.getSize(), 12u);
    EXPECT_NE(buffer.getVBO(), 0u);
    const std::vector<Vertex> onGpu = uploaded();
    ASSERT_EQ(onGpu.size(), expected.size());
    EXPECT_EQ(std::memcmp(onGpu.data(), expected.data(), expected.size() * sizeof(Vertex)), 0);

    // A finalized buffer has nothing to save and finalizes again silently.
    LogCapture log;
    EXPECT_TRUE(buffer.finalize());
    // Nothing is pending after finalize, so save returns false.
    EXPECT_FALSE(buffer.save("/dev/null"));
    EXPECT_EQ(log.text().find("VertexBuffer.finalize"), std::string::npos);
}

TEST_F(VertexBufferTest, SpriteQuadIsItsCurrentFramesImage) {
    TestSupport::TempDir dir;
    dir.write("one.png", TestSupport::makePng(4, 2, std::vector<TestSupport::Rgba>(8, 0xFFFFFFFF)));
    {
        // A 4x2 all-white image; the sprite handle goes away at the end of the block, but the four
        // appended vertices stay pending.
        SpritePtr sprite(dir.file("one.png"));
        ASSERT_TRUE(sprite);
        ASSERT_NE(sprite.getCurrentFrame(), nullptr);
        ASSERT_TRUE(buffer.draw(Orientation::FLAT_XY, sprite));
    }
    const std::vector<Vertex> quad = pending();
    ASSERT_EQ(quad.size(), 4u);
    // The third corner is at (width 4, -height 2), with the quad hanging down from the origin.
    EXPECT_THAT(quad[2].position, VectorNear(Vector(4, -2, 0, 0), 0));
    EXPECT_THAT(quad[2].uv, VectorNear(Vector(1, 1, 0, 0), 0));
    // A handle without a sprite has no frame to draw.
    EXPECT_FALSE(buffer.draw(Orientation::FLAT_XY, SpritePtr()));
    EXPECT_EQ(buffer.getSize(), 4u);
}

TEST_F(VertexBufferTest, AppendingAfterFinalizeUploadsOnlyTheNewVertices) {
    buffer.draw(Orientation::FLAT_XY, texture);
    buffer.draw(Orientation::FLAT_XY, texture);
    ASSERT_TRUE(buffer.finalize());
    const GLuint vbo = buffer.getVBO();
    // Only the new vertex is pending, so the size drops from 8 to 1 and the buffer is no longer
    // finalized.
    buffer.add(Vertex(1, 2, 3, 4, 5));
    EXPECT_FALSE(buffer.isFinalized());
    EXPECT_EQ(buffer.getSize(), 1u);
    ASSERT_TRUE(buffer.finalize());
    // The second finalize reuses the same GL buffer and writes the new vertex at offset 0.
    EXPECT_EQ(buffer.getVBO(), vbo);
    EXPECT_EQ(buffer.getSize(), 1u);
    EXPECT_THAT(uploaded()[0].position, VectorNear(Vector(1, 2, 3, 0), 0));

    // flush empties the pending vertices and clears the finalized flag but keeps the GL buffer
    // alive.
    buffer.flush();
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_FALSE(buffer.isFinalized());
    EXPECT_TRUE(glIsBuffer(vbo));
}

TEST_F(VertexBufferTest, InitUploadsTheCallersVerticesAndLeavesPendingAlone) {
    buffer.add(Vertex(9, 9, 9, 0, 0));
    Vertex mine[2] = {Vertex(1, 0, 0, 0, 0), Vertex(2, 0, 0, 0, 0)};
    // init uploads the caller's two vertices straight to the GL buffer; the one pending vertex
    // remains, so getSize stays 1.
    ASSERT_TRUE(buffer.init(mine, 2));
    EXPECT_EQ(buffer.getSize(), 1u);
    std::vector<Vertex> onGpu(2);
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getVBO());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(mine), onGpu.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(std::memcmp(onGpu.data(), mine, sizeof(mine)), 0);
}

TEST_F(VertexBufferTest, BindPointsTheFiveAttributesIntoTheRecord) {
    buffer.draw(Orientation::FLAT_XY, texture);
    ASSERT_TRUE(buffer.finalize());
    // The array buffer is bound first because the attribute pointers that bind sets are offsets
    // into it.
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getVBO());
    buffer.bind();
    // Five attributes of 3, 2, 3, 3 and 4 floats, each starting a 16-byte slot (offset 16 * i),
    // which gives an 80-byte vertex stride.
    const GLint components[5] = {3, 2, 3, 3, 4};
    for (GLuint i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        GLint value = 0;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, GL_TRUE);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(value, components[i]);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
        EXPECT_EQ(value, 80);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        EXPECT_EQ(value, GL_FALSE);
        void* offset = nullptr;
        glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
        EXPECT_EQ(reinterpret_cast<size_t>(offset), 16u * i);
    }
    // unbind must disable all five attribute arrays.
    buffer.unbind();
    for (GLuint i = 0; i < 5; ++i) {
        GLint enabled = GL_TRUE;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_FALSE);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TEST_F(VertexBufferTest, ClearDeletesTheGlBufferAndEverythingPending) {
    buffer.draw(Orientation::FLAT_XY, texture);
    ASSERT_TRUE(buffer.finalize());
    buffer.add(Vertex());
    const GLuint vbo = buffer.getVBO();
    LogCapture log;
    // The log names the GL buffer and a size of 1, the single vertex added after finalize;
    // afterwards the buffer is deleted and both the VBO name and the size are 0.
    buffer.clear();
    EXPECT_TRUE(log.contains("INFO: VertexBuffer.clear: Czyszczenie bufora [GLid: " + std::to_string(vbo) +
                             "][size: 1]"));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_EQ(buffer.getVBO(), 0u);
    EXPECT_EQ(buffer.getSize(), 0u);
}

} // namespace
