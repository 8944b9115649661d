/*
 * Tests for a parser that splits text into elements at any character of a delimiter set. Each test
 * builds a StringParser from text, delimiters and a mode, then checks the elements it reads back.
 * The mode decides whether runs of delimiters yield empty elements. Later tests edit elements in
 * place with set, insert, swap and remove, and check that the text is split again around the edit.
 * Other tests cover substrings that span elements, and reading elements as numbers, including
 * out-of-range indices.
 */
#include "engine/utils/StringParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using Engine::Utils::StringParser;

namespace {

// Reads every element through get(i) for i below count(), so each test compares the whole split at
// once.
std::vector<std::string> elementsOf(const StringParser& parser) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < parser.count(); ++i)
        out.push_back(parser.get(i));
    return out;
}

typedef std::vector<std::string> Strings;

} // namespace

TEST(StringParserTest, SplitsInBothModes) {
    // One input text with the elements expected in each mode.
    struct Case {
        const char* text;
        Strings skip;
        Strings keep;
    };
    // A lone trailing delimiter adds no element even in KEEP_EMPTY mode, so "a," gives {"a"} but
    // "a,," gives {"a", ""}, and "," gives {""}.
    const Case cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a,b", {"a", "b"}, {"a", "b"}},
        {"a,,b", {"a", "b"}, {"a", "", "b"}},
        {",a", {"a"}, {"", "a"}},
        {"a,", {"a"}, {"a"}},
        {"a,,", {"a"}, {"a", ""}},
        {",", {}, {""}},
        {",,", {}, {"", ""}},
        {"a,,,b", {"a", "b"}, {"a", "", "", "b"}},
        {",,,a", {"a"}, {"", "", "", "a"}},
        {"ab,cd;ef", {"ab", "cd;ef"}, {"ab", "cd;ef"}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the input text, because every case shares the same two checks.
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(elementsOf(StringParser(c.text, ",", StringParser::SKIP_EMPTY)), c.skip);
        EXPECT_EQ(elementsOf(StringParser(c.text, ",", StringParser::KEEP_EMPTY)), c.keep);
    }
}

TEST(StringParserTest, EveryDelimiterActsAlone) {
    // Each character of ",;" splits on its own: ",;" between a and b makes one empty element, and
    // the final ";" is a trailing delimiter that adds nothing.
    StringParser parser("a,;b;", ",;", StringParser::KEEP_EMPTY);
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "", "b"}));
}

// An empty element in KEEP_EMPTY mode sits at the delimiter that follows it: element 1 of "a,,b"
// starts at the second comma, so the span from element 1 through element 2 reads ",b".
TEST(StringParserTest, EmptyElementStartsAtItsDelimiter) {
    StringParser parser("a,,b", ",", StringParser::KEEP_EMPTY);
    ASSERT_EQ(parser.count(), 3u);
    // The element's position is observable through getSubstring.
    EXPECT_EQ(parser.getSubstring(1, 2), ",b");
}

TEST(StringParserTest, DefaultDelimitersAreBlankAndTab) {
    EXPECT_EQ(Engine::Utils::DEFAULT_DELIMITER, " \t");
    StringParser parser(" a \t b ", Engine::Utils::DEFAULT_DELIMITER, StringParser::SKIP_EMPTY);
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "b"}));

    // An empty delimiter set falls back to blank and tab, so the comma stays inside "z,w".
    StringParser emptySet("x\ty z,w", "", StringParser::SKIP_EMPTY);
    EXPECT_TRUE(emptySet.isDelimiter(' '));
    EXPECT_TRUE(emptySet.isDelimiter('\t'));
    EXPECT_EQ(elementsOf(emptySet), (Strings{"x", "y", "z,w"}));

    // After clear() the set no longer holds ',', and set("c d") splits on blanks, so a cleared
    // parser also uses the default delimiters.
    StringParser cleared("a,b", ",", StringParser::SKIP_EMPTY);
    cleared.clear();
    EXPECT_EQ(cleared.count(), 0u);
    EXPECT_FALSE(cleared.isDelimiter(','));
    cleared.set("c d");
    EXPECT_EQ(elementsOf(cleared), (Strings{"c", "d"}));
}

TEST(StringParserTest, NulEndsTheSplitting) {
    // Built with an explicit length so the string really holds the NUL. Splitting stops there,
    // which drops "c d".
    std::string text("a b\0c d", 7);
    StringParser parser(text, " ", StringParser::SKIP_EMPTY);
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "b"}));
    EXPECT_FALSE(parser.isDelimiter('\0'));
}

TEST(StringParserTest, CopyKeepsTextAndMode) {
    StringParser original("a,,b", ",", StringParser::KEEP_EMPTY);
    // The copy keeps its own text, which the later set on the original must not change, and keeps
    // KEEP_EMPTY mode, so the empty middle element survives.
    StringParser copy(original);
    original.set("z");
    EXPECT_EQ(elementsOf(copy), (Strings{"a", "", "b"}));
    copy.insert("c");
    EXPECT_EQ(elementsOf(copy), (Strings{"a", "", "b", "c"}));
}

TEST(StringParserTest, EditsSplitAgain) {
    // One edit applied to a fresh parser that splits on blank and comma, with the elements
    // expected afterwards.
    struct Case {
        const char* name;
        const char* text;
        StringParser::DelimiterMode mode;
        void (*edit)(StringParser&);
        Strings expected;
    };
    // Edits change the text and it is split again. "x y" becomes two elements, an empty set
    // removes an element in SKIP_EMPTY mode, and an index past the end appends. An insert into
    // empty KEEP_EMPTY text first yields an empty element. A swap with an index out of range, or
    // with the same index twice, changes nothing.
    const Case cases[] = {
        {"set in range", "a b c", StringParser::SKIP_EMPTY, [](StringParser& p) { p.set(1, "x"); }, {"a", "x", "c"}},
        {"set with delimiters", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.set(0, "x y"); },
         {"x", "y", "b"}},
        {"set empty skips", "a b c", StringParser::SKIP_EMPTY, [](StringParser& p) { p.set(1, ""); }, {"a", "c"}},
        {"set out of range appends", "a b c", StringParser::SKIP_EMPTY, [](StringParser& p) { p.set(5, "x"); },
         {"a", "b", "c", "x"}},
        {"insert appends", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.insert("c"); }, {"a", "b", "c"}},
        {"insert on empty keep", "", StringParser::KEEP_EMPTY, [](StringParser& p) { p.insert("x"); }, {"", "x"}},
        {"insert on empty skip", "", StringParser::SKIP_EMPTY, [](StringParser& p) { p.insert("x"); }, {"x"}},
        {"insert at 0", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.insert(0, "x"); },
         {"x", "a", "b"}},
        {"insert at 1", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.insert(1, "x"); },
         {"a", "x", "b"}},
        {"insert out of range", "a", StringParser::SKIP_EMPTY, [](StringParser& p) { p.insert(3, "x"); },
         {"a", "x"}},
        {"swap", "ab, c,d", StringParser::SKIP_EMPTY, [](StringParser& p) { p.swap(2, 0); }, {"d", "c", "ab"}},
        {"swap neighbours", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.swap(0, 1); }, {"b", "a"}},
        {"swap out of range", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.swap(0, 2); }, {"a", "b"}},
        {"swap same index", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.swap(1, 1); }, {"a", "b"}},
        {"remove out of range", "a b", StringParser::SKIP_EMPTY, [](StringParser& p) { p.remove(2); }, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringParser parser(c.text, " ,", c.mode);
        c.edit(parser);
        EXPECT_EQ(elementsOf(parser), c.expected);
    }
}

TEST(StringParserTest, SwapKeepsTheDelimitersBetween) {
    // Only the elements trade places. The ", " after the first element and the "," after the
    // second stay where they were.
    StringParser parser("ab, c,d", ", ", StringParser::SKIP_EMPTY);
    parser.swap(0, 2);
    EXPECT_EQ(parser.getSubstring(0, 2), "d, c,ab");
}

TEST(StringParserTest, RemoveMiddleShiftsLaterElements) {
    // After remove(1) the old element 2 becomes element 1, with a single blank between "a" and
    // "c".
    StringParser parser("a b c", " ", StringParser::SKIP_EMPTY);
    parser.remove(1);
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "c"}));
    EXPECT_EQ(parser.getSubstring(0, 1), "a c");
    // Further edits work on the shifted positions.
    parser.set(1, "z");
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "z"}));
}

TEST(StringParserTest, RemoveLastCutsTheTrailingText) {
    // Removing the last element also drops the blanks before and after it, so the next insert
    // joins with a single blank.
    StringParser parser("a  b  ", " ", StringParser::SKIP_EMPTY);
    parser.remove(1);
    EXPECT_EQ(elementsOf(parser), (Strings{"a"}));
    parser.insert("c");
    EXPECT_EQ(elementsOf(parser), (Strings{"a", "c"}));
    EXPECT_EQ(parser.getSubstring(0, 1), "a c");

    // Removing the only element leaves no text at all, so the leading blanks are gone too.
    StringParser only("  x ", " ", StringParser::SKIP_EMPTY);
    only.remove(0);
    EXPECT_EQ(only.count(), 0u);
    only.insert("y");
    // The leading blanks went with the only element.
    EXPECT_EQ(only.getSubstring(0, 0), "y");
}

TEST(StringParserTest, GetOutOfRangeIsEmpty) {
    // get and operator[] both return an empty string for an index past the last element.
    StringParser parser("a b", " ", StringParser::SKIP_EMPTY);
    EXPECT_EQ(parser.get(2), "");
    EXPECT_EQ(parser[1], "b");
    EXPECT_EQ(parser[7], "");
}

TEST(StringParserTest, Substrings) {
    // getSubstring(first, last) runs from the start of element first to the end of element last,
    // delimiters included. It is empty when first is greater than last or last is out of range.
    StringParser parser("a, b, c", ", ", StringParser::SKIP_EMPTY);
    EXPECT_EQ(parser.getSubstring(0, 2), "a, b, c");
    EXPECT_EQ(parser.getSubstring(1, 2), "b, c");
    EXPECT_EQ(parser.getSubstring(1, 1), "b");
    EXPECT_EQ(parser.getSubstring(2, 1), "");
    EXPECT_EQ(parser.getSubstring(0, 3), "");
}

TEST(StringParserTest, ReadsNumbers) {
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    };
    // Numbers are read from the start of the element. "2.5e1" gives 2 as an int and 25 as a float,
    // and ints clamp at INT_MAX and INT_MIN. "1e99" gives 1 as an int and FLT_MAX as a float, and
    // text that is not a number reads as 0.
    const Case cases[] = {
        {"42", 42, 42.0f},
        {" 7", 7, 7.0f},
        {"-3x", -3, -3.0f},
        {"x3", 0, 0.0f},
        {"", 0, 0.0f},
        {"   ", 0, 0.0f},
        {"2.5e1", 2, 25.0f},
        {"+12abc", 12, 12.0f},
        {"99999999999", INT_MAX, 99999999999.0f},
        {"-99999999999", INT_MIN, -99999999999.0f},
        {"1e99", 1, FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("element \"") + c.text + "\"");
        // A leading element that holds a number shows a blank one starts from 0 again.
        StringParser parser(std::string("5|") + c.text + "|", "|", StringParser::KEEP_EMPTY);
        // The trailing "|" adds no element, so even an empty case gives exactly "5" and the tested
        // element.
        ASSERT_EQ(parser.count(), 2u);
        EXPECT_EQ(parser.toInt(0), 5);
        EXPECT_EQ(parser.toInt(1), c.asInt);
        EXPECT_FLOAT_EQ(parser.toFloat(1), c.asFloat);
    }
}

TEST(StringParserTest, NumbersOutOfRangeAreZero) {
    // Index 2 is past the two elements, so both readers give 0.
    StringParser parser("4 5", " ", StringParser::SKIP_EMPTY);
    EXPECT_EQ(parser.toInt(2), 0);
    EXPECT_EQ(parser.toFloat(2), 0.0f);
}
