// The nesting check that guards the XML parser; pure text, no GL.
#include "engine/graphics/xmldepth.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

using Engine::Graphics::isXmlNestedDeeperThan;

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string nested(int depth) { return repeat("<a>", depth) + repeat("</a>", depth); }

// The deepest element nesting of a parsed document.
int treeDepth(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, treeDepth(child));
    return deepest + (node->ToElement() ? 1 : 0);
}

TEST(XmlDepthTest, CountsTheNestingThatTheParserBuilds) {
    struct Case {
        const char* name;
        std::string text;
        int limit;
        bool deeper;
    };
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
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
        {"a UTF-8 lead byte that swallows '<' hides the closing tags",
         utf8 + repeat("<a>\xC3</a>", 4), 3, true},
        {"a character reference that runs past '<' hides the closing tags",
         repeat("<a>&#x</a>x41;", 4), 3, true},
        {"well-formed UTF-8 and references are read as they are",
         utf8 + repeat("<a>\xC3\xB3&#x41;&#65;</a>", 100), 1, false},
        {"a byte-order mark inside a declaration", "<?xml \xEF\xBB\xBFversion=\"></a>\"?>" + repeat("<a/>", 4), 3,
         true},
        {"a lead byte at the end of the text", "<a>\xF0", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isXmlNestedDeeperThan(c.text.c_str(), c.limit), c.deeper);
    }
}

TEST(XmlDepthTest, FortyThousandLevelsAreFoundQuickly) {
    const std::string text = "<sprite>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</sprite>";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(isXmlNestedDeeperThan(text.c_str(), 256));
    EXPECT_FALSE(isXmlNestedDeeperThan(text.c_str(), 40001));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// Documents put together at random from the pieces that make the scan hard:
// whenever the parser accepts one, the scan's count is at least the nesting it built.
TEST(XmlDepthTest, NeverCountsLessThanTheParserNests) {
    const char* const pieces[] = {
        "<a>", "</a>", "<b>", "</b>", "<a/>", "<a x=\"", "<b y='", "\"", "'", ">", "/>", "<!--", "-->",
        "<![CDATA[", "]]>", "<?xml version=\"", "?>", "<?p ", "<!D ", " ", "t", "&#x", "x41;", "&#", "65;",
        "\xC3", "\xC3\xB3", "\xEF\xBB\xBF", "<?xml encoding=\"UTF-8\"?>",
    };
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> piece(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    int parsed = 0;
    for (int round = 0; round < 100000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i)
            text += pieces[piece(random)];
        // The parser may step three bytes past a UTF-8 lead byte at the end.
        const std::string padded = text + std::string(3, '\0');
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        if (document.Error())
            continue;
        ++parsed;
        const int depth = treeDepth(&document);
        if (depth > 0) {
            EXPECT_TRUE(isXmlNestedDeeperThan(text.c_str(), depth - 1)) << text;
        }
    }
    // The pieces are chosen so that a fair share of the documents parse.
    EXPECT_GT(parsed, 2000);
}

} // namespace
