/*
 * Checks that findBoxDefinition and findPolygonDefinition report the same definitions that two
 * ECMAScript regular expressions find. Each finder takes the text, writes the start and length of
 * what it found through its reference arguments, and returns whether it found anything. A fixed
 * table pins down exact spans on hand-picked texts. Then twenty thousand seeded random
 * near-definitions are compared with std::regex_search. Polygon spans must match exactly, while a
 * box span may run past the regex match, but only through further digits of its last number.
 */
#include "engine/physics/2d/shapedefinition.h"

#include <gtest/gtest.h>

#include <random>
// GCC 12 reports a false -Wmaybe-uninitialized inside libstdc++'s <regex> in
// the sanitizer build; the reference patterns below need <regex> all the same.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>

using Engine::Physics2D::findBoxDefinition;
using Engine::Physics2D::findPolygonDefinition;

namespace {

// The patterns the scanner stands in for, as ECMAScript searches.
const std::regex BOX_PATTERN("box *; *-?[\\d]+ *, *-?[\\d]+( *; *-?[\\d]+ *, *-?[\\d])?");
// Needs at least three pairs, with blanks allowed only after each ';' and around each ','; a blank
// before a ';' ends the match.
const std::regex POLYGON_PATTERN("polygon *(; *-?[\\d]+ *, *-?[\\d]+){3,}");

// Draws zero to six tokens with repetition, so the noise itself can assemble or break a keyword or
// a pair.
std::string noise(std::mt19937& random) {
    static const char* const tokens[] = {"box", "polygon", ";", ",", " ", "  ", "-", "1", "23", "0", "x", "bo", "B"};
    std::uniform_int_distribution<int> pick(0, sizeof(tokens) / sizeof(tokens[0]) - 1);
    std::uniform_int_distribution<int> length(0, 6);
    std::string text;
    for (int n = length(random); n > 0; --n) {
        text += tokens[pick(random)];
    }
    return text;
}

// Blanks, an optional minus and up to three digits: sometimes no number at all.
std::string roughNumber(std::mt19937& random) {
    std::uniform_int_distribution<int> die(0, 9);
    // Three times in ten there are zero to two leading blanks.
    std::string text(die(random) < 3 ? die(random) % 3 : 0, ' ');
    text += die(random) < 3 ? "-" : "";
    // One time in ten there are no digits, otherwise one to three, so some pairs lack a number and
    // cannot match.
    for (int digits = die(random) < 1 ? 0 : 1 + die(random) % 3; digits > 0; --digits) {
        text += static_cast<char>('0' + die(random));
    }
    // A trailing blank comes three times in ten; before a ';' it stops a polygon match.
    return text + std::string(die(random) < 3 ? 1 : 0, ' ');
}

// Near-definitions: a keyword and some rough pairs between bits of noise.
std::string randomText(std::mt19937& random) {
    // Misspelt, capitalised and empty keywords give texts that must not match unless the noise
    // supplies a real keyword.
    static const char* const keywords[] = {"box", "polygon", "bo", "polygo", "Box", ""};
    std::uniform_int_distribution<int> die(0, 9);
    std::string text = noise(random) + keywords[die(random) % 6] + std::string(die(random) < 3 ? 1 : 0, ' ');
    // Zero to five pairs; a ':' in place of ';' or a ';' in place of ',' each break a pair one
    // time in ten.
    for (int pairs = die(random) % 6; pairs > 0; --pairs) {
        text += die(random) < 9 ? ";" : ":";
        text += roughNumber(random);
        text += die(random) < 9 ? "," : ";";
        text += roughNumber(random);
    }
    return text + noise(random);
}

// Also true for the empty string, which is what an exact-length box match leaves.
bool onlyDigits(const std::string& text) {
    return text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

// Hand-picked texts with known spans; each text is also run through the other finder, which must
// return false.
TEST(ShapeDefinitionTest, FindsWhatThePatternsFind) {
    struct Case {
        const char* name;
        std::string text;
        bool box;
        bool polygon;
        std::size_t start;
        std::size_t length;
    };
    const Case cases[] = {
        {"box", "box;128,64", true, false, 0, 10},
        {"placed box takes the whole last number", "box;1,2;10,20", true, false, 0, 13},
        {"tail without its second number", "box;1,2;10,", true, false, 0, 7},
        {"second box is not reached", "xbox;1,2 box;3,4", true, false, 1, 7},
        {"first box fails, second found", "box;1 box;3,4", true, false, 6, 7},
        {"polygon with every pair", "polygon ;1,2;3,4;5,6;7,8 end", false, true, 0, 24},
        {"polygon stops at a blank", "polygon;1,2;3,4;5,6 ;7,8", false, true, 0, 19},
        {"polygon of two pairs", "polygon;1,2;3,4", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to 99 so that an expected 0 cannot pass by chance.
        std::size_t start = 99;
        std::size_t length = 99;
        EXPECT_EQ(findBoxDefinition(c.text, start, length), c.box);
        if (c.box) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
        EXPECT_EQ(findPolygonDefinition(c.text, start, length), c.polygon);
        if (c.polygon) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
}

TEST(ShapeDefinitionTest, AgreesWithThePatternsOnRandomText) {
    // A fixed seed draws the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(29);
    int boxes = 0;
    int polygons = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = randomText(random);
        SCOPED_TRACE(text);
        std::smatch match;
        std::size_t start = 0;
        std::size_t length = 0;

        // regex_search reports the leftmost match, which is where the finder must start too.
        bool boxFound = std::regex_search(text, match, BOX_PATTERN);
        ASSERT_EQ(findBoxDefinition(text, start, length), boxFound);
        if (boxFound) {
            ++boxes;
            // Same start; the scan only goes on through the digits of the last number.
            ASSERT_EQ(start, static_cast<std::size_t>(match.position(0)));
            ASSERT_GE(length, static_cast<std::size_t>(match.length(0)));
            ASSERT_TRUE(onlyDigits(text.substr(start + match.length(0), length - match.length(0))));
            // The scan must stop at the end of the text or at a non-digit, never in the middle of
            // a number.
            ASSERT_TRUE(start + length == text.size() || !isdigit(static_cast<unsigned char>(text[start + length])));
        }

        bool polygonFound = std::regex_search(text, match, POLYGON_PATTERN);
        ASSERT_EQ(findPolygonDefinition(text, start, length), polygonFound);
        if (polygonFound) {
            ++polygons;
            ASSERT_EQ(start, static_cast<std::size_t>(match.position(0)));
            // Polygon spans must agree exactly.
            ASSERT_EQ(length, static_cast<std::size_t>(match.length(0)));
        }
    }
    // The random texts must reach both kinds, or the comparison proves little.
    EXPECT_GT(boxes, 100);
    EXPECT_GT(polygons, 20);
}
