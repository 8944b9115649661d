// The pre-scan that guards the XML parser; pure text, no GL. Every expectation
// is also checked against what the parser itself builds from the same text.
#include "engine/graphics/xmldepth.h"

#include "support/TestSupport.h"
#include "support/XmlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>

using Engine::Graphics::isXmlNestedDeeperThan;
using Engine::Graphics::scanXml;
using Engine::Graphics::XmlShape;
using TestSupport::ParsedXml;
using TestSupport::parseXml;

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nested(int depth) { return repeat("<a>", depth) + repeat("</a>", depth); }

// ` a0="1" a1="1" ...`, `count` attributes of different names.
std::string manyAttributes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text;
}

// A flat sprite file of 300 frames with `extra` placed before its frames.
std::string flatSprite(const std::string& declaration, const std::string& extra) {
    return declaration + "<sprite name=\"s\"><image>a.png</image><animation name=\"x\"><direction name=\"up\">" +
           extra + repeat("<frame x=\"0\" y=\"0\" w=\"1\" h=\"1\"/>", 300) + "</direction></animation></sprite>";
}

XmlShape scanWhole(const std::string& text) { return scanXml(text.c_str(), INT_MAX, INT_MAX); }

TEST(XmlDepthTest, CountsTheNestingThatTheParserEnters) {
    struct Case {
        const char* name;
        std::string text;
        int limit;
        bool deeper;
    };
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string bom = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"at the limit", nested(3), 3, false},
        {"one past the limit", nested(4), 3, true},
        {"unclosed elements nest too", repeat("<a>", 4), 3, true},
        {"siblings do not nest", repeat("<a><b></b></a>", 100), 2, false},
        {"empty-element tags do not nest", "<a>" + repeat("<b/><c x='1' />", 100) + "</a>", 2, false},
        {"a sprite file", "<sprite name=\"s\"><image>a.png</image><animation name=\"x\"><direction name=\"up\">"
                          "<frame x=\"0\" y=\"0\" w=\"1\" h=\"1\"><point name=\"p\" x=\"1\" y=\"1\"/></frame>"
                          "</direction></animation></sprite>",
         5, false},
        {"closing tags in a comment close nothing", "<a><!-- </a></a> --><b><c></c></b></a>", 2, true},
        {"closing tags in CDATA close nothing", "<a><![CDATA[</a></a>]]><b><c></c></b></a>", 2, true},
        {"closing tags in quoted values close nothing", "<a x=\"</a>\" y='</a>/>'><b><c></c></b></a>", 2, true},
        {"quoted '>' and \"/>\" do not end a tag", "<a x=\"/>\"><b y='>'><c/></b></a>", 1, true},
        {"closing tags in a declaration's values close nothing",
         "<a><?xml version=\"</a></a>\"?><b><c></c></b></a>", 2, true},
        {"a processing instruction ends at its first '>'", "<a><?pi </a> ?><b></b></a>", 1, true},
        {"a doctype ends at its first '>'", "<!DOCTYPE x><a><b></b></a>", 1, true},
        {"a closing tag at the top closes nothing", "</a></a><a><b></b></a>", 1, true},
        {"a UTF-8 lead byte that swallows '<' hides the closing tags", utf8 + repeat("<a>\xC3</a>", 4), 3, true},
        {"a character reference that runs past '<' hides the closing tags", repeat("<a>&#x</a>x41;", 4), 3,
         true},
        {"a decimal reference runs to its ';' too", repeat("<a>&#</a>#65;", 4), 3, true},
        {"well-formed UTF-8 and references are read as they are",
         utf8 + repeat("<a>\xC3\xB3&#x41;&#65;</a>", 100), 1, false},
        {"a lead byte at the end of the text", "<a>\xF0", 0, true},
        // One byte of another encoding in a flat file: outside UTF-8 the parser
        // reads it as one character, and in comments it reads bytes in any encoding.
        {"a Latin-1 byte in a comment", flatSprite("", "<!-- caf\xE9 -->"), 256, false},
        {"Polish letters of CP-1250 in a comment", flatSprite("", "<!-- \xEA\xE6\xF3 -->"), 256, false},
        {"Polish letters in a value and a text", flatSprite("", "<x n=\"\xEA\xE6\xF3\">\xEA\xE6\xF3</x>"), 256,
         false},
        {"Polish letters where a CP-1250 declaration names them",
         flatSprite("<?xml version=\"1.0\" encoding=\"windows-1250\"?>", "<x n=\"\xEA\">\xE6\xF3</x>"), 256, false},
        {"a Latin-1 byte in a comment of a UTF-8 file", flatSprite(utf8, "<!-- caf\xE9 -->"), 256, false},
        {"a Latin-1 byte in a comment after a byte-order mark", bom + flatSprite("", "<!-- caf\xE9 -->"), 256,
         false},
        {"a lead byte outside UTF-8 swallows nothing", repeat("<a>\xC3</a>", 300), 1, false},
        // A byte-order mark is a blank in UTF-8 text, also before a declaration's
        // word, whose quoted value then holds "</r>"; elsewhere it is a word's first byte.
        {"a byte-order mark before a declaration's word in UTF-8 text",
         bom + "<r><?xml \xEF\xBB\xBFversion=\"></r>\"?><d><e></e></d></r>", 2, true},
        {"the same declaration outside UTF-8 ends at its first '>'",
         "<r><?xml \xEF\xBB\xBFversion=\"></r>\"?><d><e></e></d></r>", 1, false},
        // The parser enters an element before it reads its tag.
        {"a cut start tag", "<a><a", 1, true},
        {"a cut start tag after its name", "<a><a ", 1, true},
        {"a broken start tag", "<a><a\"x>", 1, true},
        {"a cut attribute", "<a><a x=\"1", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isXmlNestedDeeperThan(c.text.c_str(), c.limit), c.deeper);
        EXPECT_EQ(parseXml(c.text).depth > c.limit, c.deeper) << "the parser reads it otherwise";
    }
}

TEST(XmlDepthTest, CountsTheAttributesOfTheFullestElement) {
    struct Case {
        const char* name;
        std::string text;
        int attributes;
    };
    const Case cases[] = {
        {"none", "<a><b/></a>", 0},
        {"a frame", "<frame x=\"0\" y=\"0\" w=\"1\" h=\"1\" offsetx=\"2\" offsety=\"3\"/>", 6},
        {"the fullest of several", "<a x='1'><b x='1' y='2' z='3'/><c x='1' y='2'></c></a>", 3},
        {"unquoted values", "<a x=1 y=2>t</a>", 2},
        {"a declaration's values are no element's", "<?xml version='1' encoding='UTF-8' standalone='y'?><a/>", 0},
        {"quoted markup in values", "<a x='<b y=\"1\" z=\"2\">' y=\"/>\"/>", 2},
        {"two thousand on the root", "<sprite" + manyAttributes(2000) + "/>", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scanWhole(c.text).attributes, c.attributes);
        const ParsedXml parsed = parseXml(c.text);
        EXPECT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.attributes, c.attributes) << "the parser reads it otherwise";
    }
}

// The scan stops at the first count past its limit, so that a hostile file
// costs no more than its first few elements.
TEST(XmlDepthTest, StopsAtTheFirstCountPastItsLimit) {
    const std::string attributes = manyAttributes(40000);
    struct Case {
        const char* name;
        std::string text;
        XmlShape expected;
    };
    const Case cases[] = {
        {"attributes at the limit", "<a><b" + manyAttributes(256) + "/></a>", {2, 256}},
        {"attributes past the limit", "<a><b" + attributes + "/></a>", {2, 257}},
        {"levels past the limit before attributes past it", nested(300) + "<b" + attributes + "/>", {257, 0}},
        {"attributes past the limit before levels past it", "<b" + attributes + "/>" + nested(300), {1, 257}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlShape shape = scanXml(c.text.c_str(), 256, 256);
        EXPECT_EQ(shape.depth, c.expected.depth);
        EXPECT_EQ(shape.attributes, c.expected.attributes);
    }
}

// Deep nesting costs no more per level for ten times the depth: a hundred
// texts of 400 levels against ten of 4,000, the same bytes, taking turns so
// that both meet the same noise of a busy machine. Work that grew with the
// square of the depth would take ten times as long for the deeper ones. Both
// sizes stay in the caches: past some 40,000 levels the open elements do not,
// and a level costs several times as much for that alone.
TEST(XmlDepthTest, FortyThousandLevelsAreFoundQuickly) {
    const std::string text = "<sprite>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</sprite>";
    EXPECT_TRUE(isXmlNestedDeeperThan(text.c_str(), 256));
    EXPECT_FALSE(isXmlNestedDeeperThan(text.c_str(), 40001));
    auto secondsOf = [](int depth, int times) {
        const std::string nestedText = "<sprite>" + nested(depth) + "</sprite>";
        return TestSupport::secondsOf([&] {
            for (int i = 0; i < times; ++i)
                EXPECT_FALSE(isXmlNestedDeeperThan(nestedText.c_str(), depth + 1));
        });
    };
    double shallow = 1e9;
    double deep = 1e9;
    for (int run = 0; run < 5; ++run) {
        shallow = std::min(shallow, secondsOf(400, 100));
        deep = std::min(deep, secondsOf(4000, 10));
    }
    EXPECT_LT(deep, 4 * shallow + 1e-3) << "a hundred of 400 levels: " << shallow * 1e3
                                        << " ms, ten of 4,000: " << deep * 1e3 << " ms";
}

// Every byte is looked at a bounded number of times, also where the parser
// steps over several at once. The small text is scanned a hundred times a
// run, so that both runs do the same work and meet the same noise of a busy
// machine; quadratic work would take a hundred times as long for the large
// one, and the bound leaves room for its falling out of the caches.
TEST(XmlDepthTest, CostPerByteStaysFlat) {
    struct Case {
        const char* name;
        std::string piece;
    };
    const Case cases[] = {
        {"references", "&#x41;&#65;&amp;"},
        {"comments", "<!-- c -->"},
        {"UTF-8 sequences", "\xE6\x97\xA5"},
        {"Latin-1 bytes", "\xE9 "},
        {"empty elements", "<b x='1'/>"},
    };
    auto secondsOf = [](const std::string& text, int times) {
        return TestSupport::secondsOf([&] {
            for (int i = 0; i < times; ++i)
                scanWhole(text);
        });
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string small = head + repeat(c.piece, 4000) + "</a>";
        const std::string large = head + repeat(c.piece, 400000) + "</a>";
        double hundredSmall = 1e9;
        double oneLarge = 1e9;
        for (int run = 0; run < 3; ++run) {
            hundredSmall = std::min(hundredSmall, secondsOf(small, 100));
            oneLarge = std::min(oneLarge, secondsOf(large, 1));
        }
        EXPECT_LT(oneLarge, 10 * hundredSmall + 1e-3) << "a hundred small: " << hundredSmall * 1e3
                                                      << " ms, one large: " << oneLarge * 1e3 << " ms";
    }
}

// Documents put together at random from the pieces that make the scan hard:
// for every text the scan counts at least the nesting and the attributes the
// parser builds, and for every text the parser accepts it counts exactly those.
TEST(XmlDepthTest, CountsWhatTheParserBuildsFromRandomText) {
    const char* const starts[] = {
        "", "\xEF\xBB\xBF", "<?xml version=\"1.0\"?>", "<?xml version='1.0' encoding='ISO-8859-2'?>",
        "<?xml encoding=\"utf8\"?>", "<?xml encoding=\"&#85;TF-8\"?>", "<?xml encoding='UTF-8'?>",
    };
    const char* const pieces[] = {
        "<a>", "</a>", "<b>", "</b>", "<a/>", "<a x=\"", "<b y='", "\"", "'", ">", "/>", "<!--", "-->",
        "<![CDATA[", "]]>", "<?xml version=\"", "?>", "<?p ", "<!D ", " ", "t", "&#x", "x41;", "&#", "65;",
        "&amp;", "&", ";", "<a", "<b z=1", " q='2'", "=", "<", "\xC3", "\xC3\xB3", "\xE9", "\xEA\xE6\xF3", "\xF0",
        "\xE2\x82", "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xBF", "<\xE9>", "</\xE9>", "<?xml encoding=\"UTF-8\"?>",
        "<?xml \xEF\xBB\xBFversion=\"",
    };
    std::mt19937 random(20261215);
    std::uniform_int_distribution<size_t> start(0, sizeof(starts) / sizeof(starts[0]) - 1);
    std::uniform_int_distribution<size_t> piece(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    int parsed = 0;
    int failedDeep = 0;
    for (int round = 0; round < 100000; ++round) {
        std::string text = starts[start(random)];
        for (int i = length(random); i > 0; --i)
            text += pieces[piece(random)];
        const ParsedXml expected = parseXml(text);
        const XmlShape shape = scanWhole(text);
        if (expected.ok) {
            ++parsed;
            ASSERT_EQ(shape.depth, expected.depth) << text;
            ASSERT_EQ(shape.attributes, expected.attributes) << text;
            continue;
        }
        failedDeep += expected.depth > 1;
        ASSERT_GE(shape.depth, expected.depth) << text;
        ASSERT_GE(shape.attributes, expected.attributes) << text;
    }
    // The pieces are chosen so that a fair share of the documents parse, and
    // many that fail do so inside nested elements.
    EXPECT_GT(parsed, 2000);
    EXPECT_GT(failedDeep, 2000);
}

} // namespace
