/*
 * Tests the two static helpers of SpritePath against tables of inputs. getExtension returns the
 * text after the last dot, or the text before that dot when nothing follows it, or the whole name
 * when there is no dot. resolve joins a value found inside a sprite file to that file's folder,
 * and isAbsolute tells which values skip that join.
 */
#include "engine/graphics/SpritePath.h"

#include <gtest/gtest.h>

using Engine::Graphics::SpritePath;

TEST(SpritePathTest, Extensions) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // A trailing dot gives the name before it, so "hero." yields "hero" and "." yields an empty
    // string, while a leading dot still leaves ".png" with "png".
    const Case cases[] = {
        {"hero.xml", "xml"},
        {"data/sprites/hero.png", "png"},
        {"hero.XML", "XML"},
        {"hero", "hero"},
        {"hero.", "hero"},
        {"hero..png", "png"},
        {"a.b.xml", "xml"},
        {".png", "png"},
        {"", ""},
        {".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.extension, SpritePath::getExtension(c.path));
    }
}

TEST(SpritePathTest, PathsInsideASpriteFile) {
    struct Case {
        const char* spritePath;
        const char* value;
        const char* resolved;
        bool absolute;
    };
    // A relative value goes after the last '/' of the sprite path, with ".." kept as written. An
    // absolute value drops both the folder and its own leading '/', so "/data/hero.png" resolves
    // to "data/hero.png" and "/" alone resolves to an empty string.
    const Case cases[] = {
        {"data/sprites/hero.xml", "hero.png", "data/sprites/hero.png", false},
        {"data/sprites/hero.xml", "/data/hero.png", "data/hero.png", true},
        {"hero.xml", "hero.png", "hero.png", false},
        {"hero.xml", "/hero.png", "hero.png", true},
        {"data/sprites/hero.xml", "../image/x.png", "data/sprites/../image/x.png", false},
        {"data/sprites/hero.xml", "sub/x.png", "data/sprites/sub/x.png", false},
        // Only '/' separates folders.
        {"data\\sprites\\hero.xml", "hero.png", "hero.png", false},
        {"/abs/hero.xml", "x.png", "/abs/x.png", false},
        {"data/sprites/", "x.png", "data/sprites/x.png", false},
        {"data/hero.xml", "", "data/", false},
        {"data/hero.xml", "/", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spritePath) + " + " + c.value);
        EXPECT_EQ(c.resolved, SpritePath::resolve(c.spritePath, c.value));
        // isAbsolute looks only at the value, so "x.png" counts as relative even under the
        // absolute sprite path "/abs/hero.xml".
        EXPECT_EQ(c.absolute, SpritePath::isAbsolute(c.value));
    }
}
