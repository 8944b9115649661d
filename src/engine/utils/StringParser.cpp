/*
 * Splits a stored text into elements recorded as start and length, and edits that text. set,
 * insert, swap and set(index) rewrite the text and then call parse to rebuild every element.
 * remove instead patches the text and the element positions in place. get, getSubstring, toInt and
 * toFloat read through those positions, so the positions must match the text after each edit.
 */
#include "engine/utils/StringParser.h"

#include <locale>
#include <sstream>
#include <utility>

namespace Engine {
namespace Utils {

namespace {

constexpr size_t RESERVED_ELEMENTS = 20;

// Reads one number the way formatted stream extraction does; 0 when none is there.
template <typename T>
T readNumber(const std::string& text) {
    std::istringstream stream(text);
    // The classic locale keeps '.' as the decimal point whatever the global locale is. Only the
    // leading number is taken, so "12abc" gives 12.
    stream.imbue(std::locale::classic());
    // Extraction leaves the target untouched when the text is empty or blank.
    T value = 0;
    stream >> value;
    return value;
}

} // namespace

StringParser::StringParser(DelimiterMode mode) : delimiters(DEFAULT_DELIMITER), mode(mode) {}

StringParser::StringParser(const std::string& text, const std::string& delimiters, DelimiterMode mode)
    : text(text), delimiters(delimiters.empty() ? DEFAULT_DELIMITER : delimiters), mode(mode) {
    if (!this->text.empty())
        parse();
}

StringParser::StringParser(const StringParser& other)
    : elements(other.elements), text(other.text),
      delimiters(other.delimiters.empty() ? DEFAULT_DELIMITER : other.delimiters), mode(other.mode) {}

StringParser::~StringParser() {}

void StringParser::appendElement(uint32_t start, uint32_t length) {
    Element element;
    element.start = start;
    element.length = length;
    elements.push_back(element);
}

void StringParser::parse() {
    elements.clear();
    elements.reserve(RESERVED_ELEMENTS);
    // With "," as delimiter and KEEP_EMPTY, "a,,b" gives "a" (0,1), "" (2,0) and "b" (3,1): the
    // first comma ends "a", and the second comes while outside an element. A trailing delimiter
    // adds nothing.
    bool inside = false;
    uint32_t start = 0;
    uint32_t i = 0;
    for (; i < text.size() && text[i] != '\0'; ++i) {
        bool delimiter = isDelimiter(text[i]);
        if (inside) {
            if (delimiter) {
                appendElement(start, i - start);
                inside = false;
            }
        } else if (!delimiter) {
            start = i;
            inside = true;
        } else if (mode == KEEP_EMPTY) {
            appendElement(i, 0);
        }
    }
    // The last element has no delimiter after it, so it is closed here, at the end of the text or
    // at the NUL.
    if (inside)
        appendElement(start, i - start);
}

bool StringParser::isDelimiter(char c) const {
    if (c == '\0')
        return false;
    return delimiters.find(c) != std::string::npos;
}

void StringParser::clear() {
    elements.clear();
    text.clear();
    delimiters = DEFAULT_DELIMITER;
}

void StringParser::set(const std::string& value) {
    text = value;
    parse();
}

void StringParser::set(uint32_t index, const std::string& value) {
    if (index >= count()) {
        insert(value);
        return;
    }
    const Element& e = elements[index];
    // The value replaces only the element's characters; parsing again turns a value that holds
    // delimiters into several elements.
    text = text.substr(0, e.start) + value + text.substr(e.start + e.length);
    parse();
}

void StringParser::insert(const std::string& value) {
    text += delimiters[0];
    text += value;
    parse();
}

void StringParser::insert(uint32_t index, const std::string& value) {
    if (index >= count()) {
        insert(value);
        return;
    }
    const Element& e = elements[index];
    // The value and one delimiter go before the element, so "a b" with insert(1, "x") becomes "a x
    // b".
    text = text.substr(0, e.start) + value + delimiters[0] + text.substr(e.start);
    parse();
}

void StringParser::removeLast() {
    // Cutting the text at the end of the element before also drops the delimiters that led to the
    // last one; elements must not be empty here.
    if (elements.size() == 1) {
        text.clear();
    } else {
        const Element& before = elements[elements.size() - 2];
        text.resize(before.start + before.length);
    }
    elements.pop_back();
}

void StringParser::remove(uint32_t index) {
    if (index >= count())
        return;
    if (index + 1 == count()) {
        removeLast();
        return;
    }
    uint32_t start = elements[index].start;
    // The cut spans the element and the delimiters after it, up to the next element's start: "a b
    // c" with remove(0) gives "b c", and the later starts move from 2 to 0 and from 4 to 2.
    uint32_t cut = elements[index + 1].start - start;
    text.erase(start, cut);
    for (size_t i = index + 1; i < elements.size(); ++i)
        elements[i].start -= cut;
    elements.erase(elements.begin() + index);
}

void StringParser::swap(uint32_t a, uint32_t b) {
    if (a > b)
        std::swap(a, b);
    // One index given twice has nothing to exchange.
    if (b >= count() || a == b)
        return;
    const Element& first = elements[a];
    const Element& second = elements[b];
    uint32_t firstEnd = first.start + first.length;
    // Both get calls read the old text before the assignment, and the gap between the two elements
    // stays as it was; parse then rebuilds the positions for the new lengths.
    text = text.substr(0, first.start) + get(b) + text.substr(firstEnd, second.start - firstEnd) + get(a) +
           text.substr(second.start + second.length);
    parse();
}

std::string StringParser::get(uint32_t index) const {
    if (index >= count())
        return "";
    return text.substr(elements[index].start, elements[index].length);
}

std::string StringParser::operator[](uint32_t index) const {
    return get(index);
}

std::string StringParser::getSubstring(uint32_t first, uint32_t last) const {
    // Checking last against count also bounds first, since first is at most last; the delimiters
    // between the elements are included.
    if (last < first || last >= count())
        return "";
    uint32_t start = elements[first].start;
    uint32_t end = elements[last].start + elements[last].length;
    return text.substr(start, end - start);
}

int StringParser::toInt(uint32_t index) const {
    if (index >= count())
        return 0;
    return readNumber<int>(get(index));
}

float StringParser::toFloat(uint32_t index) const {
    if (index >= count())
        return 0.0f;
    return readNumber<float>(get(index));
}

uint32_t StringParser::count() const {
    return static_cast<uint32_t>(elements.size());
}

} // namespace Utils
} // namespace Engine
