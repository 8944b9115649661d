/*
 * Loads sprites through SpriteManager from XML and PNG files written into a temporary working
 * folder. It checks the resulting animations, directions, frames, points and vertex buffer,
 * together with the log lines the loader writes. Handles are cached by the exact path string and
 * released when the last reference goes, and failed loads are not kept by name. Many cases feed
 * broken, odd or oversized XML and expect an empty handle plus specific log lines, including
 * refusals of deep nesting and of wide elements before the XML parser runs. Timing tests compare
 * the per-item cost at two sizes to check that loading, refusing and validation grow linearly.
 */
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/SpriteManager.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/render/Texture.h"

#include "support/MathTestSupport.h"
#include "support/GpuTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Engine::Graphics::Sprite;
using Engine::Graphics::SpriteManager;
using Engine::Graphics::SpritePtr;
using Engine::Math::Vector;
using TestSupport::bestSeconds;
using TestSupport::secondsSince;
using TestSupport::VectorEq;

namespace {

// Each test works in a fresh folder of its own, so that sprite files and the
// images they name are found by relative paths, as the game finds its data.
class SpriteManagerTest : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // When the GL set-up has already failed fatally, returning here skips the folder change
        // and the file writes.
        if (HasFatalFailure())
            return;
        // Held in an optional so the folder change is made only after GL set-up succeeded, and so
        // it can be undone in TearDown.
        inDir.emplace(dir.path());
        // A 64 x 32 sheet and a second picture of 8 x 8.
        write("sheet.png", TestSupport::makePng(64, 32, std::vector<TestSupport::Rgba>(64 * 32, 0x204060FF)));
        write("other.png", TestSupport::makePng(8, 8, std::vector<TestSupport::Rgba>(8 * 8, 0xFF0000FF)));
    }

    void TearDown() override {
        // The working folder is restored before the base class tears GL down, in the opposite
        // order to SetUp.
        inDir.reset();
        GLTest::TearDown();
    }

    void write(const std::string& name, const std::string& content) { dir.write(name, content); }

    static const Sprite::Animation* animation(const SpritePtr& handle, const std::string& name) {
        // SpritePtr converts to a const Sprite pointer; the cast selects that conversion so that
        // getAnimation can be called by name.
        return static_cast<const Sprite*>(handle)->getAnimation(name);
    }

    TestSupport::TempDir dir;
    std::optional<TestSupport::WorkingDir> inDir;
};

// Two animations hold three directions and four frames in all. The gun point and the offsets of
// the down frames feed the worked numbers in expectHero. The up frame has no offsets, which the
// loader only warns about.
const char* const HERO = R"(<?xml version="1.0"?>
<sprite name="hero">
  <image>sheet.png</image>
  <animation name="walk">
    <direction name="down" fps="8" loopto="1">
      <frame x="0" y="0" w="16" h="32" offsetx="8" offsety="30">
        <point name="gun" x="20" y="8"/>
      </frame>
      <frame x="16" y="0" w="16" h="32" offsetx="8" offsety="30"/>
    </direction>
    <direction name="up" fps="4" loopto="0">
      <frame x="32" y="0" w="16" h="16"/>
    </direction>
  </animation>
  <animation name="idle">
    <direction name="left" fps="2.5" loopto="0">
      <frame x="48" y="16" w="16" h="16" offsetx="1" offsety="2"/>
    </direction>
  </animation>
</sprite>
)";

// The same sprite with its image after its animations.
const char* const HERO_IMAGE_LAST = R"(<sprite name="hero">
  <animation name="walk">
    <direction name="down" fps="8" loopto="1">
      <frame x="0" y="0" w="16" h="32" offsetx="8" offsety="30">
        <point name="gun" x="20" y="8"/>
      </frame>
      <frame x="16" y="0" w="16" h="32" offsetx="8" offsety="30"/>
    </direction>
    <direction name="up" fps="4" loopto="0">
      <frame x="32" y="0" w="16" h="16"/>
    </direction>
  </animation>
  <animation name="idle">
    <direction name="left" fps="2.5" loopto="0">
      <frame x="48" y="16" w="16" h="16" offsetx="1" offsety="2"/>
    </direction>
  </animation>
  <image>sheet.png</image>
</sprite>
)";

// Shared check for every loading of HERO, whatever order or path its image was given in. Its
// ASSERTs return only from this helper, so the calling test goes on after a failed check.
void expectHero(const SpritePtr& handle) {
    ASSERT_TRUE(handle);
    const Sprite* sprite = handle;
    EXPECT_EQ("hero", sprite->getName());
    ASSERT_EQ(2u, sprite->getAnimationCount());
    // The main image is not counted as a layer, so a sprite with only a main image has no layers.
    EXPECT_EQ(0u, sprite->getLayerCount());
    EXPECT_FALSE(sprite->getShader());
    // walk comes first in the file and is the default, although idle sorts before it by name.
    EXPECT_EQ(sprite->getAnimation(std::string("walk")), sprite->getDefaultAnimation());

    const Sprite::Direction& down = sprite->getAnimation(std::string("walk"))->getDirection(Sprite::DOWN);
    ASSERT_EQ(2u, down.getFrameCount());
    EXPECT_FLOAT_EQ(8.0f, down.getFramesPerSecond());
    EXPECT_EQ(1u, down.getLoopFrameIndex());
    const Sprite::Frame& second = down.getFrame(1);
    EXPECT_EQ(16, second.getImage()->getX());
    EXPECT_EQ(0, second.getImage()->getY());
    EXPECT_EQ(16, second.getWidth());
    EXPECT_EQ(32, second.getHeight());
    EXPECT_THAT(second.getImage()->getTexture()->getName(), ::testing::EndsWith("sheet.png"));
    // The file's offsetx 8 comes back negated as -8, while offsety 30 keeps its sign.
    EXPECT_THAT(second.getOffset(), VectorEq(Vector(-8, 30, 0, 0)));
    // The gun point at x 20, y 8, in a frame with offsets 8 and 30, comes out as (8 - 20, 30 - 8)
    // = (-12, 22).
    EXPECT_THAT(down.getFrame(0).getPoint("gun"), VectorEq(Vector(-12, 22, 0, 0)));

    const Sprite::Direction& left = sprite->getAnimation(std::string("idle"))->getDirection(Sprite::LEFT);
    ASSERT_EQ(1u, left.getFrameCount());
    EXPECT_FLOAT_EQ(2.5f, left.getFramesPerSecond());
    EXPECT_EQ(48, left.getFrame(0).getImage()->getX());
    EXPECT_EQ(16, left.getFrame(0).getImage()->getY());

    // Four frames, one quad each, in animation, direction and frame order.
    EXPECT_TRUE(sprite->getVertexBuffer().isFinalized());
    // 16 vertices are 4 frames times 4 corners, with each quad written once, unlike the PNG sprite
    // further down.
    EXPECT_EQ(16u, sprite->getVertexBuffer().getSize());
    const Sprite::Direction& up = sprite->getAnimation(std::string("walk"))->getDirection(Sprite::UP);
    // up gets index 0 although the file lists down first, so directions are not laid out in file
    // order. walk's frames still precede idle's.
    EXPECT_EQ(0u, up.getFrame(0).getVBOIndex());
    EXPECT_EQ(4u, down.getFrame(0).getVBOIndex());
    EXPECT_EQ(8u, down.getFrame(1).getVBOIndex());
    EXPECT_EQ(12u, left.getFrame(0).getVBOIndex());
}

} // namespace

TEST_F(SpriteManagerTest, LoadsAnXmlSprite) {
    // find returns the first sheet.png, inside the image element, and 9 is its length. The path
    // becomes /sheet.png, while the only sheet lies at the root of the working folder and not in
    // sprites/.
    write("sprites/hero.xml", std::string(HERO).replace(std::string(HERO).find("sheet.png"), 9, "/sheet.png"));
    TestSupport::LogCapture log;
    SpritePtr handle = SpriteManager::getInstance().get("sprites/hero.xml");
    expectHero(handle);
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseImage: Sciezka absolutna, \"/sheet.png\""));
    // The test expects the absolute path to load even though the sprite file sits in sprites/.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseImage: Wczytano rysunek \"/sheet.png\" na warstwe glowna"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseSprite: Nie znaleziono nazwy shadera"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: [down][fps 8][loop 1]"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: [left][fps 2.5][loop 0]"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseFrame: [pos 16 0][size 16 32][offset 8 30]"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parsePoint: [gun][pos 20 8]"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parsePoint: [gun][ingame -12.00 22.00]"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML: Wczytano sprite z pliku \"sprites/hero.xml\""));
    EXPECT_TRUE(log.contains("SpriteManager.get: Wczytano \"sprites/hero.xml:hero\""));
    // A frame without offsets is only a warning.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseFrame: Nie znaleziono offsetu"));
}

TEST_F(SpriteManagerTest, ImagesAfterAnimationsLoadTheSame) {
    write("sprites/hero.xml", HERO);
    // The relative sheet.png is looked up next to the sprite file, so a copy has to be placed in
    // sprites/.
    write("sprites/sheet.png", TestSupport::readFile(dir.file("sheet.png")));
    write("sprites/last.xml", HERO_IMAGE_LAST);
    TestSupport::LogCapture log;
    SpritePtr first = SpriteManager::getInstance().get("sprites/hero.xml");
    // Here the image element comes after the animations, so the frames are read before the main
    // image is known and must still be cut from it.
    SpritePtr last = SpriteManager::getInstance().get("sprites/last.xml");
    expectHero(first);
    expectHero(last);
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseImage: Sciezka relatywna, \"sprites/sheet.png\""));
    // Two files give two sprites even though their contents match.
    EXPECT_NE(static_cast<const Sprite*>(first), static_cast<const Sprite*>(last));
}

TEST_F(SpriteManagerTest, CacheAndRelease) {
    write("hero.xml", HERO);
    SpriteManager& manager = SpriteManager::getInstance();
    SpritePtr first = manager.get("hero.xml");
    ASSERT_TRUE(first);
    // refs counts the handles: one here, and two once a second handle takes the cached sprite.
    EXPECT_EQ(1, first->refs());
    // The loaded sprite is not in getItems; it is found in the named map, as checked further down.
    EXPECT_TRUE(manager.getItems().empty());
    {
        TestSupport::LogCapture log;
        SpritePtr second = manager.get("hero.xml");
        EXPECT_EQ(static_cast<const Sprite*>(first), static_cast<const Sprite*>(second));
        EXPECT_EQ(2, first->refs());
        // A cache hit writes nothing to the log.
        EXPECT_EQ("", log.text());
        // Another string for the same file is another sprite.
        SpritePtr third = manager.get("./hero.xml");
        // Paths are compared as strings, so ./hero.xml is a separate cache key and a separate
        // load.
        EXPECT_NE(static_cast<const Sprite*>(first), static_cast<const Sprite*>(third));
    }
    // second and third are gone, and third never shared first's count, so first drops back to 1.
    EXPECT_EQ(1, first->refs());
    ASSERT_EQ(1u, manager.getNamed().count("hero.xml"));

    TestSupport::LogCapture log;
    // Dropping the last handle frees the sprite at once, and its name is removed before the sprite
    // is deleted.
    first = SpritePtr();
    EXPECT_EQ(0u, manager.getNamed().count("hero.xml"));
    std::string text = log.text();
    size_t named = text.find("SpriteManager.free: Kasowanie nazwanego sprite \"hero.xml\"");
    size_t deleted = text.find("SpriteManager.free: Kasowanie sprite \"hero.xml:hero\"");
    ASSERT_NE(std::string::npos, named);
    ASSERT_NE(std::string::npos, deleted);
    EXPECT_LT(named, deleted);

    // Once freed, the file is loaded again.
    TestSupport::LogCapture again;
    // The release above emptied the cache, so this get logs a fresh load.
    SpritePtr reloaded = manager.get("hero.xml");
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(again.contains("SpriteManager.get: Wczytywanie \"hero.xml\""));
}

TEST_F(SpriteManagerTest, FreeKeepsASpriteThatStillHasReferences) {
    write("hero.xml", HERO);
    SpritePtr handle = SpriteManager::getInstance().get("hero.xml");
    ASSERT_TRUE(handle);
    TestSupport::LogCapture log;
    // With the handle still alive, the explicit free only logs its refusal and keeps the name
    // registered.
    SpriteManager::getInstance().free(handle, true);
    EXPECT_TRUE(log.contains("SpriteManager.free: Sprite \"hero.xml:hero\" ma 1 referencji, nie jest kasowany"));
    EXPECT_EQ(1u, SpriteManager::getInstance().getNamed().count("hero.xml"));
}

TEST_F(SpriteManagerTest, PngSprite) {
    TestSupport::LogCapture log;
    // A PNG path makes a one-frame sprite named after the file.
    SpritePtr handle = SpriteManager::getInstance().get("other.png");
    ASSERT_TRUE(handle);
    const Sprite* sprite = handle;
    EXPECT_EQ("other.png", sprite->getName());
    EXPECT_EQ("other.png", sprite->getPath());
    // Unlike the main image of an XML sprite, the PNG's image counts as a layer.
    EXPECT_EQ(1u, sprite->getLayerCount());
    EXPECT_FALSE(sprite->getShader());
    ASSERT_EQ(1u, sprite->getAnimationCount());
    EXPECT_EQ("<png>", sprite->getAnimationNameByIDX(0));
    const Sprite::Animation* png = sprite->getDefaultAnimation();
    // Of the eight directions, only DOWN holds the frame.
    for (int d = 0; d < 8; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(d == Sprite::DOWN ? 1u : 0u, png->getDirection(static_cast<Sprite::DirectionName>(d)).getFrameCount());
    }
    const Sprite::Direction& down = png->getDirection(Sprite::DOWN);
    EXPECT_EQ(0.0f, down.getFramesPerSecond());
    EXPECT_EQ(0u, down.getLoopFrameIndex());
    const Sprite::Frame& frame = down.getFrame(0);
    // A fresh handle starts on that frame.
    EXPECT_EQ(&frame, handle.getCurrentFrame());
    EXPECT_EQ(0, frame.getImage()->getX());
    EXPECT_EQ(0, frame.getImage()->getY());
    EXPECT_EQ(8, frame.getWidth());
    EXPECT_EQ(8, frame.getHeight());
    EXPECT_THAT(frame.getOffset(), VectorEq(Vector(0, 0, 0, 0)));
    // The frame's quad is written by addFrame and again by finalize, which the index names.
    EXPECT_EQ(8u, sprite->getVertexBuffer().getSize());
    EXPECT_EQ(4u, frame.getVBOIndex());
    EXPECT_TRUE(log.contains("SpriteManager.getFromPNG: Wczytywanie sprite z pliku \"other.png\""));
    EXPECT_TRUE(log.contains("SpriteManager.get: Wczytano \"other.png:other.png\""));
}

TEST_F(SpriteManagerTest, PngThatCannotBeLoaded) {
    TestSupport::LogCapture log;
    // The file is absent, so the PNG load fails and get returns an empty handle without keeping
    // the name.
    EXPECT_FALSE(SpriteManager::getInstance().get("missing.png"));
    EXPECT_TRUE(log.contains("SpriteManager.get: Nie udalo sie wczytac sprite \"missing.png\" z pliku PNG"));
    EXPECT_EQ(0u, SpriteManager::getInstance().getNamed().count("missing.png"));
}

TEST_F(SpriteManagerTest, UnsupportedExtensions) {
    struct Case {
        const char* path;
        const char* line;
    };
    // Extensions are matched case-sensitively. With no extension, or a bare trailing dot, the
    // reported format is the name without the dot, and an empty path reports an empty format.
    const Case cases[] = {
        {"hero.XML", "SpriteManager.get: Nieobslugiwany format sprite \"XML\""},
        {"hero", "SpriteManager.get: Nieobslugiwany format sprite \"hero\""},
        {"hero.", "SpriteManager.get: Nieobslugiwany format sprite \"hero\""},
        {"", "SpriteManager.get: Nieobslugiwany format sprite \"\""},
    };
    // The .XML file exists, so its refusal comes from the extension and not from a missing file.
    write("hero.XML", HERO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get(c.path));
        EXPECT_TRUE(log.contains(c.line)) << log.text();
    }
}

// Files that fail to load, each with the lines that say why and the line of get.
TEST_F(SpriteManagerTest, FailingXmlFiles) {
    struct Case {
        const char* name;
        const char* content;
        std::vector<std::string> lines;
    };
    // Each case overwrites bad.xml. Because a failed load is not kept by name, the next case
    // reaches the loader again instead of a cached entry.
    const Case cases[] = {
        {"malformed", "<sprite><image>sheet.png</image><animation name=\"a\"></sprite>",
         {"SpriteManager.getFromXML: Blad w pliku \"bad.xml\"", "SpriteManager.getFromXML: Linia 1: "}},
        {"empty file", "", {"SpriteManager.getFromXML: Blad w pliku \"bad.xml\""}},
        {"no sprite root", "<sprites/>",
         {"SpriteManager.getFromXML: Nie znaleziono tagu \"sprite\" w pliku \"bad.xml\""}},
        {"bad direction name",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"Down\"/></animation></sprite>",
         {"SpriteManager.getFromXML.parseDirection: Nieprawidlowa nazwa kierunku: \"Down\"\n",
          "SpriteManager.getFromXML.parseDirection: Poprawne nazwy kierunkow:\n",
          "parseDirection:  - right\n", "parseDirection:  - right-up\n", "parseDirection:  - up\n",
          "parseDirection:  - left-up\n", "parseDirection:  - left\n", "parseDirection:  - left-down\n",
          "parseDirection:  - down\n", "parseDirection:  - right-down\n"}},
        // Without a main image a frame has no texture to be cut from.
        {"frame without a main image",
         "<sprite><image name=\"glow\">other.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"/></direction></animation></sprite>",
         {"SpriteManager.getFromXML.parseFrame: Brak warstwy glownej, nie ma z czego wyciac klatki"}},
        {"frame without h",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\"/></direction></animation></sprite>",
         {"SpriteManager.getFromXML.parseFrame: Nie znaleziono polozenia/wymiarow rysunku (x, y, w, h)"}},
        {"duplicate animation",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"/></direction></animation><animation name=\"a\"/></sprite>",
         {"SpriteManager.getFromXML.parseAnimation: Animacja \"a\" juz zdefiniowana"}},
        {"animation without a name", "<sprite><animation/></sprite>",
         {"SpriteManager.getFromXML.parseAnimation: Nie znaleziono nazwy animacji"}},
        {"direction without a name", "<sprite><animation name=\"a\"><direction/></animation></sprite>",
         {"SpriteManager.getFromXML.parseDirection: Nie znaleziono nazwy kierunku"}},
        {"image without a path", "<sprite><image/></sprite>",
         {"SpriteManager.getFromXML.parseImage: Nie znaleziono sciezki do rysunku"}},
        {"image that cannot be loaded", "<sprite><image>nothing.png</image></sprite>",
         {"SpriteManager.getFromXML.parseImage: Nie udalo sie wczytac rysunku \"nothing.png\""}},
        {"second main image that cannot be loaded",
         "<sprite><image>sheet.png</image><image name=\"default\">nothing.png</image></sprite>",
         {"SpriteManager.getFromXML.parseImage: Nie udalo sie wczytac rysunku \"nothing.png\""}},
        {"shader that cannot be loaded", "<sprite shader=\"/no/shader.glsl\"/>",
         {"SpriteManager.getFromXML.parseSprite: Sciezka absolutna, \"/no/shader.glsl\"",
          "SpriteManager.getFromXML.parseSprite: Nie udalo sie wczytac shadera \"/no/shader.glsl\""}},
        {"point without a name",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"><point x=\"1\" y=\"1\"/></frame></direction></animation></sprite>",
         {"SpriteManager.getFromXML.parsePoint: Nie znaleziono nazwy punktu"}},
        {"point without x",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"><point name=\"p\" y=\"1\"/></frame></direction></animation></sprite>",
         {"SpriteManager.getFromXML.parsePoint: Nie znaleziono wspolrzednej x punktu \"p\""}},
        {"point without y",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"><point name=\"p\" x=\"1\"/></frame></direction></animation></sprite>",
         {"SpriteManager.getFromXML.parsePoint: Nie znaleziono wspolrzednej y punktu \"p\""}},
    };
    // A second main image fails the whole sprite when it cannot be loaded, although in
    // DefaultsAndWarnings a loadable second one only draws a warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("bad.xml", c.content);
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get("bad.xml"));
        std::string text = log.text();
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
        // Whatever the cause, get adds its own failure line for the XML path.
        EXPECT_NE(std::string::npos, text.find("SpriteManager.get: Nie udalo sie wczytac sprite \"bad.xml\" z pliku XML"))
            << text;
        EXPECT_EQ(0u, SpriteManager::getInstance().getNamed().count("bad.xml"));
    }
}

TEST_F(SpriteManagerTest, MissingFile) {
    TestSupport::LogCapture log;
    // A missing XML file fails first in getFromXML's read and then in get, like a malformed one.
    EXPECT_FALSE(SpriteManager::getInstance().get("none.xml"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML: Nie udalo sie wczytac pliku \"none.xml\""));
    EXPECT_TRUE(log.contains("SpriteManager.get: Nie udalo sie wczytac sprite \"none.xml\" z pliku XML"));
}

TEST_F(SpriteManagerTest, SpritesThatFailTheCheck) {
    struct Case {
        const char* name;
        const char* content;
        std::vector<std::string> lines;
    };
    // These files parse but fail the validity check, which ends with a different get line than a
    // parse failure does. In the second case a has a frame, b has a direction with none and c has
    // no direction at all. Both b and c are reported, so the check goes on past the first bad
    // animation.
    const Case cases[] = {
        {"no animation", "<sprite name=\"s\"><image>sheet.png</image></sprite>",
         {"SpriteManager.isValid: Sprite musi miec co najmniej jedna animacje",
          "SpriteManager.isValid: Sprite: \"check.xml:s\""}},
        {"animations without frames",
         "<sprite><image>sheet.png</image><animation name=\"a\"><direction name=\"up\">"
         "<frame x=\"0\" y=\"0\" w=\"4\" h=\"4\"/></direction></animation>"
         "<animation name=\"b\"><direction name=\"up\"/></animation><animation name=\"c\"/></sprite>",
         {"SpriteManager.isValid: Zaden kierunek animacji \"b\" na ma przynajmniej jednej klatki",
          "SpriteManager.isValid: Zaden kierunek animacji \"c\" na ma przynajmniej jednej klatki"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("check.xml", c.content);
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get("check.xml"));
        std::string text = log.text();
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
        EXPECT_NE(std::string::npos, text.find("SpriteManager.get: Sprite \"check.xml\" nie zostal wczytany poprawnie"));
    }
}

TEST_F(SpriteManagerTest, DefaultsAndWarnings) {
    // There are four images: the main one, a second main image named default, and two layers named
    // glow and shine on the same file. The up direction has no fps or loopto, and its third frame
    // has offsetx alone.
    write("s.xml", R"(<sprite>
  <image>sheet.png</image>
  <image name="default">other.png</image>
  <image name="glow">other.png</image>
  <image name="shine">other.png</image>
  <animation name="a">
    <direction name="up">
      <frame x="0" y="0" w="4" h="4"/>
      <frame x="4" y="0" w="4" h="4"/>
      <frame x="8" y="0" w="4" h="4" offsetx="3"/>
    </direction>
    <direction name="left" loopto="7" fps="8">
      <frame x="0" y="0" w="4" h="4"/><frame x="0" y="0" w="4" h="4"/><frame x="0" y="0" w="4" h="4"/>
    </direction>
  </animation>
</sprite>)");
    TestSupport::LogCapture log;
    SpritePtr handle = SpriteManager::getInstance().get("s.xml");
    ASSERT_TRUE(handle);
    const Sprite* sprite = handle;
    // A missing sprite name is only a warning and leaves the name empty.
    EXPECT_EQ("", sprite->getName());
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseSprite: Nie znaleziono nazwy sprite"));

    // The first main image stays; the second is only warned about.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseImage: Warstwa glowna juz zdefiniowana"));
    const Sprite::Direction& up = animation(handle, "a")->getDirection(Sprite::UP);
    // Frames are cut from sheet.png, the first main image, and not from other.png.
    EXPECT_EQ("sheet.png", up.getFrame(0).getImage()->getTexture()->getName());

    // One texture given twice as a layer is kept once.
    EXPECT_EQ(1u, sprite->getLayerCount());
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseImage: Wczytano rysunek \"other.png\" na warstwe \"glow\""));
    EXPECT_TRUE(log.contains("Sprite.addLayer: Zduplikowana warstwa (\"other.png\")"));

    // No fps and no loopto: 0 frames per second, looping to the last frame.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: Nie znaleziono liczby klatek na sekunde, "
                             "ustawianie na 0"));
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: Nie znaleziono numeru klatki powrotnej, "
                             "ustawianie na ostatnia"));
    // The log shows loop -1 for a missing loopto, which is turned into the last index, here 2 for
    // three frames.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: [up][fps 0][loop -1]"));
    EXPECT_EQ(0.0f, up.getFramesPerSecond());
    EXPECT_EQ(2u, up.getLoopFrameIndex());
    // loopto 7 on three frames is the last frame.
    EXPECT_EQ(2u, animation(handle, "a")->getDirection(Sprite::LEFT).getLoopFrameIndex());

    // A lone offsetx is ignored with a warning.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseFrame: [pos 8 0][size 4 4][offset 0 0]"));
    // offsetx without offsety leaves the offset at zero on both axes.
    EXPECT_THAT(up.getFrame(2).getOffset(), VectorEq(Vector(0, 0, 0, 0)));
}

TEST_F(SpriteManagerTest, NumbersThatCannotBeReadAreZero) {
    // Each attribute holds text that is not a clean integer, to show how the loader reads it.
    write("n.xml", R"(<sprite>
  <image>sheet.png</image>
  <animation name="a">
    <direction name="up" fps="fast" loopto="last">
      <frame x="abc" y=" 12px" w="+16" h="-" offsetx="x1" offsety="2.9">
        <point name="p" x="" y="99999999999"/>
      </frame>
      <frame x="0" y="0" w="4" h="4"/>
    </direction>
    <direction name="down" fps="-8" loopto="-3">
      <frame x="0" y="0" w="4" h="4"/>
      <frame x="4" y="0" w="4" h="4"/>
    </direction>
  </animation>
</sprite>)");
    TestSupport::LogCapture log;
    SpritePtr handle = SpriteManager::getInstance().get("n.xml");
    ASSERT_TRUE(handle);
    // Unreadable fps and loopto become 0. Unlike a missing loopto, an unreadable one is not turned
    // into the last frame.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseDirection: [up][fps 0][loop 0]"));
    // x abc gives 0, and y with a leading space and trailing px gives 12. w +16 gives 16 and h -
    // gives 0. offsetx x1 gives 0, and offsety 2.9 is cut to 2.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parseFrame: [pos 0 12][size 16 0][offset 0 2]"));
    // An empty x reads as 0, and a y too large for an int is clamped to 2147483647, the int
    // maximum.
    EXPECT_TRUE(log.contains("SpriteManager.getFromXML.parsePoint: [p][pos 0 2147483647]"));
    const Sprite::Direction& up = animation(handle, "a")->getDirection(Sprite::UP);
    EXPECT_EQ(0.0f, up.getFramesPerSecond());
    EXPECT_EQ(0u, up.getLoopFrameIndex());
    EXPECT_EQ(12, up.getFrame(0).getImage()->getY());
    // A frame of height 0 is kept rather than refused.
    EXPECT_EQ(0, up.getFrame(0).getHeight());

    // A negative rate plays nothing but the first frame.
    const Sprite::Direction& down = animation(handle, "a")->getDirection(Sprite::DOWN);
    // The negative rate is stored as given.
    EXPECT_EQ(-8.0f, down.getFramesPerSecond());
    // loopto -3 on two frames resolves to the last index, 1, as a missing loopto would.
    EXPECT_EQ(1u, down.getLoopFrameIndex());
    EXPECT_EQ(&down.getFrame(0), handle.getCurrentFrame());
    // Half a second spread over five updates leaves the current frame on the first one.
    for (int i = 0; i < 5; ++i) {
        handle.update(0.1f);
        EXPECT_EQ(&down.getFrame(0), handle.getCurrentFrame());
    }
}

TEST_F(SpriteManagerTest, ADirectionNamedTwiceAddsItsFrames) {
    // The second up element appends two frames to the first element's one and overrides fps. Its
    // missing loopto resolves to the last of all three frames, 2, replacing the earlier 0.
    write("twice.xml", R"(<sprite><image>sheet.png</image><animation name="a">
  <direction name="up" fps="2" loopto="0"><frame x="0" y="0" w="4" h="4"/></direction>
  <direction name="up" fps="6"><frame x="4" y="0" w="4" h="4"/><frame x="8" y="0" w="4" h="4"/></direction>
</animation></sprite>)");
    SpritePtr handle = SpriteManager::getInstance().get("twice.xml");
    ASSERT_TRUE(handle);
    const Sprite::Direction& up = animation(handle, "a")->getDirection(Sprite::UP);
    ASSERT_EQ(3u, up.getFrameCount());
    EXPECT_EQ(8, up.getFrame(2).getImage()->getX());
    EXPECT_FLOAT_EQ(6.0f, up.getFramesPerSecond());
    EXPECT_EQ(2u, up.getLoopFrameIndex());
}

namespace {

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A loadable sprite whose root holds `extraLevels` nested elements that the
// loader ignores, so that the file nests 1 + extraLevels levels.
std::string spriteNestedTo(int extraLevels) {
    // spriteNestedTo(2) appends <x><x></x></x> inside the root, so the deepest element sits at
    // level 3.
    return "<sprite name=\"deep\"><image>sheet.png</image><animation name=\"a\"><direction name=\"down\">"
           "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\"/></direction></animation>" +
           repeated("<x>", extraLevels) + repeated("</x>", extraLevels) + "</sprite>";
}

// A sprite of `frames` frames in one direction.
std::string spriteWithFrames(int frames) {
    std::string text = "<sprite name=\"many\"><image>sheet.png</image><animation name=\"a\"><direction name=\"down\">";
    for (int i = 0; i < frames; ++i)
        text += "<frame x=\"" + std::to_string(i % 8 * 8) + "\" y=\"0\" w=\"8\" h=\"8\"/>";
    return text + "</direction></animation></sprite>";
}

} // namespace

TEST_F(SpriteManagerTest, NestingPastTheLimitIsRefusedBeforeTheParser) {
    // limit - 1 extra levels plus the root nest exactly limit deep, the deepest file that is
    // accepted.
    const int limit = SpriteManager::MAX_XML_DEPTH;
    write("limit.xml", spriteNestedTo(limit - 1));
    EXPECT_TRUE(SpriteManager::getInstance().get("limit.xml"));

    // 40,000 levels overflowed the parser's stack.
    struct Case {
        const char* name;
        std::string content;
    };
    // The first case is one level deeper than allowed. The unclosed case is not even well-formed,
    // yet it must be refused by the depth check rather than reach the parser.
    const Case cases[] = {
        {"one level past the limit", spriteNestedTo(limit)},
        {"forty thousand levels", spriteNestedTo(40000)},
        {"forty thousand unclosed levels", "<sprite>" + repeated("<x>", 40000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("deep.xml", c.content);
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get("deep.xml"));
        EXPECT_TRUE(log.contains("FAIL: SpriteManager.getFromXML: Zbyt gleboko zagniezdzone elementy w pliku "
                                 "\"deep.xml\" (ponad 256 poziomow)"))
            << log.text();
        EXPECT_TRUE(log.contains("SpriteManager.get: Nie udalo sie wczytac sprite \"deep.xml\" z pliku XML"));
        // No parser error line may appear, because the depth scan must refuse the file first.
        EXPECT_FALSE(log.contains("Blad w pliku"));
        EXPECT_EQ(0u, SpriteManager::getInstance().getNamed().count("deep.xml"));
    }
}

// A flat sprite of 300 frames with one byte of another encoding: the nesting
// scan once took such a byte for hidden markup and refused the file as deep.
TEST_F(SpriteManagerTest, AFlatFileWithABytePastAsciiLoads) {
    struct Case {
        const char* name;
        std::string head;
        std::string extra;
    };
    // Each case puts bytes past ASCII into text the loader ignores. The two cases with a head also
    // declare an encoding in front of the file.
    const Case cases[] = {
        {"a Latin-1 byte in a comment", "", "<!-- caf\xE9 -->"},
        {"Polish letters of CP-1250 in a comment", "", "<!-- \xEA\xE6\xF3 -->"},
        {"Polish letters in an ignored element", "", "<note who=\"\xEA\">\xE6\xF3</note>"},
        {"a Latin-1 byte in a comment of a UTF-8 file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<!-- caf\xE9 -->"},
        {"a CP-1250 file", "<?xml version=\"1.0\" encoding=\"windows-1250\"?>", "<note>\xEA\xE6\xF3</note>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = spriteWithFrames(300);
        // find locates the first frame, so the extra text lands inside the direction element,
        // before that frame.
        text.insert(text.find("<frame"), c.extra);
        write("flat.xml", c.head + text);
        TestSupport::LogCapture log;
        SpritePtr handle = SpriteManager::getInstance().get("flat.xml");
        ASSERT_TRUE(handle) << log.text();
        // No failure line may appear anywhere, which also rules out a refusal by the depth or
        // attribute checks.
        EXPECT_FALSE(log.contains("FAIL"));
        // All 300 frames must be read, so nothing after the inserted text was skipped.
        EXPECT_EQ(300u, animation(handle, "a")->getDirection(Sprite::DOWN).getFrameCount());
    }
}

namespace {

// A loadable sprite whose root holds `count` attributes, its name among them.
std::string spriteWithAttributes(int count) {
    // The name counts as the first attribute, so count 3 gives name, a1 and a2.
    std::string text = "<sprite name=\"wide\"";
    for (int i = 1; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "><image>sheet.png</image><animation name=\"a\"><direction name=\"down\">"
                  "<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\"/></direction></animation></sprite>";
}

} // namespace

// The parser compares each attribute's name with all before it: 40,000 on one
// element took seconds. Past the limit the file is refused before it is parsed.
TEST_F(SpriteManagerTest, ElementsOfTooManyAttributesAreRefusedBeforeTheParser) {
    const int limit = SpriteManager::MAX_XML_ATTRIBUTES;
    // Exactly the limit is accepted; one attribute more must be refused.
    write("limit.xml", spriteWithAttributes(limit));
    EXPECT_TRUE(SpriteManager::getInstance().get("limit.xml"));

    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"one past the limit", spriteWithAttributes(limit + 1)},
        {"forty thousand on the root", spriteWithAttributes(40000)},
        {"forty thousand on a frame", [] {
             std::string text = spriteWithAttributes(1);
             std::string attributes;
             for (int i = 0; i < 40000; ++i)
                 attributes += " p" + std::to_string(i) + "=\"1\"";
             // spriteWithAttributes(1) gives a root with only its name. The 40,000 attributes go
             // just before the frame's closing />, so the wide element is the frame and not the
             // root.
             return text.insert(text.find("/></direction>"), attributes);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("wide.xml", c.content);
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get("wide.xml"));
        EXPECT_TRUE(log.contains("FAIL: SpriteManager.getFromXML: Zbyt wiele atrybutow jednego elementu w pliku "
                                 "\"wide.xml\" (ponad 256)"))
            << log.text();
        EXPECT_TRUE(log.contains("SpriteManager.get: Nie udalo sie wczytac sprite \"wide.xml\" z pliku XML"));
        // The failure must come from the attribute check alone, not from the parser and not from
        // the depth check.
        EXPECT_FALSE(log.contains("Blad w pliku"));
        EXPECT_FALSE(log.contains("Zbyt gleboko"));
        EXPECT_EQ(0u, SpriteManager::getInstance().getNamed().count("wide.xml"));
    }

    // Refusing costs no more per attribute for ten times as many.
    auto secondsPerAttribute = [this](int count) {
        // wide.xml is rewritten for each count, and the time bestSeconds reports for a refused get
        // is divided by count to give the cost of one attribute.
        write("wide.xml", spriteWithAttributes(count));
        return bestSeconds([] {
                   TestSupport::LogCapture log;
                   EXPECT_FALSE(SpriteManager::getInstance().get("wide.xml"));
               }) /
               count;
    };
    const double small = secondsPerAttribute(4000);
    const double large = secondsPerAttribute(40000);
    // Ten times as many attributes may cost at most three times as much per attribute.
    EXPECT_LT(large, 3 * small) << "per attribute: " << small * 1e9 << " ns at 4,000, " << large * 1e9
                                << " ns at 40,000";
}

// Each animation without frames is reported by name, in file order; the name
// look-up used to walk every name, so that 40,000 such animations took seconds.
TEST_F(SpriteManagerTest, CheckingManyAnimationsWithoutFramesStaysLinear) {
    auto spriteOfEmptyAnimations = [](int count) {
        // Every animation is empty, so each one fails the validity check.
        std::string text = "<sprite name=\"empty\"><image>sheet.png</image>";
        for (int i = 0; i < count; ++i)
            text += "<animation name=\"a" + std::to_string(i) + "\"/>";
        return text + "</sprite>";
    };
    write("empty.xml", spriteOfEmptyAnimations(40000));
    {
        TestSupport::LogCapture log;
        EXPECT_FALSE(SpriteManager::getInstance().get("empty.xml"));
        const std::string text = log.text();
        const std::string line = "FAIL: SpriteManager.isValid: Zaden kierunek animacji \"";
        // One failure line per animation, 40,000 in all.
        EXPECT_EQ(40000u, TestSupport::occurrences(text, line));
        // File order, not name order: a2 before a10, a9999 before a10000.
        const char* const order[] = {"a0", "a1", "a2", "a10", "a9999", "a10000", "a39999"};
        // previous starts at 0, and each name must be found at or after the one before it. As
        // strings, a2 sorts after a10, so a report in name order would fail this check.
        size_t previous = 0;
        for (const char* name : order) {
            const size_t at = text.find(line + name + "\" na ma przynajmniej jednej klatki");
            ASSERT_NE(std::string::npos, at) << name;
            EXPECT_GE(at, previous) << name;
            previous = at;
        }
        EXPECT_TRUE(log.contains("SpriteManager.get: Sprite \"empty.xml\" nie zostal wczytany poprawnie"));
    }

    auto secondsPerAnimation = [&](int count) {
        // Each count writes its own file, empty4000.xml or empty40000.xml.
        const std::string name = "empty" + std::to_string(count) + ".xml";
        write(name, spriteOfEmptyAnimations(count));
        return bestSeconds([&] {
                   TestSupport::LogCapture log;
                   EXPECT_FALSE(SpriteManager::getInstance().get(name));
               }) /
               count;
    };
    // The walk over every name made it 16 times as much; the bound leaves
    // room for the larger tree's falling out of the caches on a busy machine.
    const double small = secondsPerAnimation(4000);
    const double large = secondsPerAnimation(40000);
    EXPECT_LT(large, 5 * small) << "per animation: " << small * 1e6 << " us at 4,000, " << large * 1e6
                                << " us at 40,000";
}

// Loading used to copy the whole vertex array for every frame's quad.
TEST_F(SpriteManagerTest, LoadingCostPerFrameStaysFlat) {
    // Each count has its own file. The handle dies at the end of each run, so all three runs
    // measure a full load rather than a cache hit, and the fastest per-frame time is kept.
    auto secondsPerFrame = [this](int frames) {
        const std::string name = "many" + std::to_string(frames) + ".xml";
        write(name, spriteWithFrames(frames));
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            TestSupport::LogCapture log;
            const auto start = std::chrono::steady_clock::now();
            SpritePtr handle = SpriteManager::getInstance().get(name);
            const double took = secondsSince(start);
            EXPECT_TRUE(handle);
            // One quad per frame, so 32,000 frames must give 128,000 vertices.
            EXPECT_EQ(4u * frames, handle->getVertexBuffer().getSize());
            best = std::min(best, took / frames);
        }
        return best;
    };
    const double small = secondsPerFrame(4000);
    const double large = secondsPerFrame(32000);
    // Eight times as many frames may cost at most three times as much per frame.
    EXPECT_LT(large, 3 * small) << "per frame: " << small * 1e6 << " us at 4,000, " << large * 1e6 << " us at 32,000";
}

TEST_F(SpriteManagerTest, AddFrameRefusesAFrameWithoutAnImage) {
    // Built by hand, outside SpriteManager, so that addFrame can be called directly.
    Sprite sprite("built");
    {
        TestSupport::LogCapture log;
        // A default Frame has no image, so it is refused.
        sprite.addFrame("walk", Sprite::DOWN, Sprite::Frame());
        EXPECT_TRUE(log.contains("FAIL: Sprite.addFrame: Klatka nie ma rysunku, nie zostala dodana")) << log.text();
    }
    // Refused whole: not even the animation was made.
    EXPECT_EQ(0u, sprite.getAnimationCount());
    EXPECT_EQ(0u, sprite.getVertexBuffer().getSize());

    sprite.addAnimation("a");
    // getDirection returns a reference into the sprite, so the overload of addFrame that takes a
    // direction can be tried on it.
    Sprite::Direction& up = sprite.getAnimation(std::string("a"))->getDirection(Sprite::UP);
    {
        TestSupport::LogCapture log;
        sprite.addFrame(up, Sprite::Frame());
        EXPECT_TRUE(log.contains("FAIL: Sprite.addFrame: Klatka nie ma rysunku, nie zostala dodana"));
    }
    EXPECT_EQ(0u, up.getFrameCount());
    EXPECT_EQ(0u, sprite.getVertexBuffer().getSize());

    // A frame with an image still goes in.
    Sprite::Frame frame;
    // The relative sheet.png is found in the working folder that the fixture switched to.
    frame.setImage(Engine::Graphics::ImageManager::getInstance().get("sheet.png"));
    sprite.addFrame(up, frame);
    EXPECT_EQ(1u, up.getFrameCount());
    // The accepted frame adds one quad of 4 vertices.
    EXPECT_EQ(4u, sprite.getVertexBuffer().getSize());
    sprite.clear();
}
