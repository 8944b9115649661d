/*
 * Tests TextureManager and TexturePtr. Textures loaded from an image path are cached under that
 * exact string and counted by reference; textures made from a bitmap, updated from a bitmap or
 * adopted from an existing GL name are never put in the named list. The helpers read a texture's
 * pixels or parameters by binding it briefly and then putting back the 2D binding they found.
 * SetUp writes a 2x2 PNG for each test, and TearDown requires both the item list and the named
 * list to be empty, so every handle must be released before the test ends.
 */
#include "engine/graphics/Bitmap.h"
#include "engine/graphics/BitmapManager.h"
#include "engine/graphics/BitmapPtr.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/render/TexturePtr.h"

#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>

using Engine::Graphics::BitmapManager;
using Engine::Graphics::BitmapPtr;
using Engine::Render::Texture;
using Engine::Render::TextureManager;
using Engine::Render::TexturePtr;
using TestSupport::LogCapture;
using TestSupport::occurrences;
using TestSupport::Rgba;
using TestSupport::TempDir;

// A texture's GL name is deleted with the object: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Texture> && !std::is_copy_assignable_v<Texture>);

namespace {

// The name bound to GL_TEXTURE_2D on the active unit; the helpers use it to restore that binding,
// and the tests use it to check that the manager restored it.
GLuint boundTexture() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return static_cast<GLuint>(bound);
}

// The texture's level 0 as RGBA bytes, rows in GL's memory order.
std::vector<unsigned char> readBack(const Texture& texture) {
    // Four bytes per texel, so the 2x2 fixture image reads back as 16 bytes.
    std::vector<unsigned char> bytes(static_cast<size_t>(texture.getW() * texture.getH() * 4));
    // The previous binding is put back afterwards so that reading never changes what a test checks
    // about bindings.
    const GLuint previous = boundTexture();
    glBindTexture(GL_TEXTURE_2D, texture.getTextureID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, previous);
    return bytes;
}

// Same bind, query and restore pattern as readBack, for one integer texture parameter.
GLint parameter(const Texture& texture, GLenum name) {
    const GLuint previous = boundTexture();
    glBindTexture(GL_TEXTURE_2D, texture.getTextureID());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, previous);
    return value;
}

// Four pixels in row order for a 2x2 image; rgbaBytes of this list is what readBack must return,
// which also checks that rows were not flipped.
const std::vector<Rgba> TWO_ROWS = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFF80};

class TextureTest : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        dir.write("rows.png", TestSupport::makePng(2, 2, TWO_ROWS));
    }
    void TearDown() override {
        EXPECT_TRUE(manager().getItems().empty()) << "a texture outlived its handles";
        EXPECT_TRUE(manager().getNamed().empty());
        GLTest::TearDown();
    }
    static TextureManager& manager() { return TextureManager::getInstance(); }
    TempDir dir;
};

// File textures filter linearly when minified, take the nearest texel when magnified, and repeat
// on both axes.
TEST_F(TextureTest, FileTextureHoldsTheImagesTopRowFirst) {
    TexturePtr texture(dir.file("rows.png"));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getW(), 2);
    EXPECT_EQ(texture->getH(), 2);
    EXPECT_EQ(texture->getName(), dir.file("rows.png"));
    EXPECT_EQ(readBack(*texture), TestSupport::rgbaBytes(TWO_ROWS));
    EXPECT_EQ(parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(parameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(*texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(parameter(*texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
}

// A sentinel name sits on the 2D target and another texture on the 3D target; whether each get
// succeeds or fails, it must leave the sentinel bound and no GL error pending.
TEST_F(TextureTest, EveryGetPutsBackTheBindingItFound) {
    GLuint sentinel = 0;
    glGenTextures(1, &sentinel);
    glBindTexture(GL_TEXTURE_2D, sentinel);
    GLuint volume = 0;
    glGenTextures(1, &volume);
    glBindTexture(GL_TEXTURE_3D, volume);
    BitmapPtr bitmap = BitmapManager::getInstance().get(2, 2);
    // At 3x2 this bitmap differs in size from the 2x2 texture, so the update case using it must
    // fail.
    BitmapPtr wider = BitmapManager::getInstance().get(3, 2);
    TexturePtr fromBitmap = manager().get(*bitmap);
    // A fresh name that the adoption case hands over to the manager; it is deleted when that
    // case's handle is dropped.
    GLuint adopted = 0;
    glGenTextures(1, &adopted);

    struct Case {
        const char* name;
        std::function<TexturePtr()> get;
        bool succeeds;
    };
    const Case cases[] = {
        {"from a path", [&] { return manager().get(dir.file("rows.png")); }, true},
        {"from a missing path", [&] { return manager().get(dir.file("absent.png")); }, false},
        {"from a bitmap", [&] { return manager().get(*bitmap); }, true},
        {"update", [&] { return manager().get(*fromBitmap, *bitmap); }, true},
        {"update of another size", [&] { return manager().get(*fromBitmap, *wider); }, false},
        {"adoption", [&] { return manager().get(adopted, 4, 4); }, true},
        // A 3D texture cannot be bound as a 2D one.
        {"failed adoption", [&] { return manager().get(volume, 4, 4); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropped at the end of each iteration, so only fromBitmap's texture is still listed when
        // the loop ends.
        const TexturePtr texture = c.get();
        EXPECT_EQ(static_cast<bool>(texture), c.succeeds);
        EXPECT_EQ(boundTexture(), sentinel);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The sentinel and the 3D texture were never given to the manager, so the test deletes them
    // itself.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &sentinel);
    glDeleteTextures(1, &volume);
}

// Two handles for one path string share one texture with two references, and the loading line is
// logged only once.
TEST_F(TextureTest, OnePathMakesOneTexture) {
    LogCapture log;
    TexturePtr first(dir.file("rows.png"));
    TexturePtr second(dir.file("rows.png"));
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first->refs(), 2);
    EXPECT_EQ(occurrences(log.text(), "INFO: TextureManager.get: Wczytywanie"), 1u);
    // Another string for the same file is another texture.
    TexturePtr third(dir.path() + "/./rows.png");
    EXPECT_FALSE(first == third);
    EXPECT_EQ(manager().getItems().size(), 2u);
    // Two empty handles compare equal.
    EXPECT_TRUE(TexturePtr() == TexturePtr());
}

// A missing file logs exactly one INFO, one DBG and one FAIL line from the manager and adds
// nothing to either list.
TEST_F(TextureTest, MissingImageLeavesTheListsAlone) {
    LogCapture log;
    TexturePtr texture(dir.file("absent.png"));
    EXPECT_FALSE(texture);
    const std::string text = log.text();
    EXPECT_EQ(occurrences(text, "INFO: TextureManager."), 1u);
    EXPECT_EQ(occurrences(text, "DBG : TextureManager."), 1u);
    EXPECT_EQ(occurrences(text, "FAIL: TextureManager."), 1u);
    EXPECT_TRUE(log.contains("FAIL: TextureManager.get: Nie udalo sie wczytac grafiki \"" + dir.file("absent.png") +
                             "\""));
    EXPECT_TRUE(manager().getItems().empty());
}

TEST_F(TextureTest, LastHandleDeletesTheTextureAndItsGlName) {
    GLuint id = 0;
    LogCapture log;
    {
        TexturePtr texture(dir.file("rows.png"));
        id = texture->getTextureID();
        EXPECT_TRUE(glIsTexture(id));
    }
    EXPECT_FALSE(glIsTexture(id));
    const std::string text = log.text();
    const size_t named = text.find("DBG : TextureManager.free: Kasowanie nazwanego rysunku \"" + dir.file("rows.png"));
    const size_t deleted = text.find("DBG : TextureManager.free: Kasowanie \"" + dir.file("rows.png") +
                                     "\" [GLid: " + std::to_string(id) + "]");
    ASSERT_NE(named, std::string::npos);
    ASSERT_NE(deleted, std::string::npos);
    // The named entry is dropped before the texture and its GL name are deleted.
    EXPECT_LT(named, deleted);
    // Loading the path again logs a second load, so the cached entry really went away with the
    // last handle.
    TexturePtr again(dir.file("rows.png"));
    EXPECT_EQ(occurrences(log.text(), "INFO: TextureManager.get: Wczytywanie \""), 2u);
}

// A texture made from a bitmap takes the bitmap's name but uses nearest filtering when minified
// and is never added to the named list.
TEST_F(TextureTest, BitmapTextureIsNamedAfterTheBitmapAndNeverCached) {
    BitmapPtr bitmap(dir.file("rows.png"));
    ASSERT_NE(bitmap.get(), nullptr);
    TexturePtr texture = manager().get(*bitmap);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getName(), dir.file("rows.png"));
    EXPECT_EQ(readBack(*texture), TestSupport::rgbaBytes(TWO_ROWS));
    EXPECT_EQ(parameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_TRUE(manager().getNamed().empty());
    // The same string through a path makes a texture of its own.
    TexturePtr fromPath(dir.file("rows.png"));
    EXPECT_FALSE(texture == fromPath);
}

TEST_F(TextureTest, UpdateNeedsTheSameSizeAndAListedTexture) {
    BitmapPtr blank = BitmapManager::getInstance().get(2, 2);
    // 16 bytes covers 2 x 2 texels of 4 bytes each.
    std::memset(blank->getPixels(), 0x7F, 16);
    TexturePtr texture = manager().get(*blank);
    BitmapPtr rows(dir.file("rows.png"));
    BitmapPtr wider = BitmapManager::getInstance().get(3, 2);
    Texture stranger("stranger");
    BitmapPtr empty = BitmapManager::getInstance().get(0, 0);

    LogCapture log;
    // A size mismatch fails and leaves the old texels untouched.
    EXPECT_FALSE(manager().get(*texture, *wider));
    EXPECT_TRUE(log.contains("FAIL: TextureManager.get: Nie udalo sie zaktualizowac tekstury - rozne wymiary"));
    EXPECT_EQ(readBack(*texture), std::vector<unsigned char>(16, 0x7F));
    // A texture the manager did not make, of the bitmap's size (0 x 0).
    ASSERT_NE(empty.get(), nullptr);
    // The sizes match at 0x0, so what fails here is that the texture is not in the manager's list.
    EXPECT_FALSE(manager().get(stranger, *empty));
    EXPECT_TRUE(log.contains("FAIL: TextureManager.get: Nie udalo sie zaktualizowac tekstury - nie znaleziono na liscie"));
    // A successful update returns another handle to the same texture, so refs becomes 2.
    TexturePtr updated = manager().get(*texture, *rows);
    ASSERT_TRUE(updated);
    EXPECT_TRUE(updated == texture);
    EXPECT_EQ(texture->refs(), 2);
    EXPECT_EQ(readBack(*texture), TestSupport::rgbaBytes(TWO_ROWS));
}

TEST_F(TextureTest, AdoptedTextureBelongsToTheManagerOnlyOnceAdopted) {
    GLuint adopted = 0;
    glGenTextures(1, &adopted);
    {
        // An adopted name gets the placeholder name and the size it was given; its GL name is
        // deleted along with the last handle.
        TexturePtr texture = manager().get(adopted, 8, 4);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getName(), "<unnamed>");
        EXPECT_EQ(texture->getW(), 8);
        EXPECT_EQ(texture->getH(), 4);
    }
    EXPECT_FALSE(glIsTexture(adopted));

    GLuint volume = 0;
    glGenTextures(1, &volume);
    glBindTexture(GL_TEXTURE_3D, volume);
    LogCapture log;
    // When adoption fails, the name stays alive and still belongs to the caller, so the test
    // deletes it.
    EXPECT_FALSE(manager().get(volume, 8, 4));
    EXPECT_TRUE(log.contains("FAIL: TextureManager.get(texture): Nie udalo sie wygenerowac tekstury\n\terr: 0502 (1282)"));
    EXPECT_TRUE(glIsTexture(volume));
    glDeleteTextures(1, &volume);
}

} // namespace
