#pragma once
// Splits a text into elements at any of a set of delimiter characters. Keeps its
// own copy of the text and describes each element by position and length in it.

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {
namespace Utils {

// Blank and tab; a parser whose delimiter set would be empty uses these.
const std::string DEFAULT_DELIMITER(" \t");

class StringParser {
public:
    enum DelimiterMode {
        KEEP_EMPTY = 0, // a delimiter that does not end an element yields an empty element
        SKIP_EMPTY = 1, // runs of delimiters only separate elements
    };

    struct Element {
        uint32_t start = 0;  // index of the first character in the parser's text
        uint32_t length = 0; // 0 for an empty element
    };

    explicit StringParser(DelimiterMode mode);
    StringParser(const std::string& text, const std::string& delimiters, DelimiterMode mode);
    StringParser(const StringParser& other);
    StringParser& operator=(const StringParser& other) = default;
    ~StringParser();

    // Splits the text anew; stops at the end or at the first NUL character.
    void parse();
    bool isDelimiter(char c) const;

    // Empties text and elements and restores the default delimiters.
    void clear();

    void set(const std::string& text);
    // Out of range: appends the value as insert(value) does.
    void set(uint32_t index, const std::string& value);
    void insert(const std::string& value);
    // Out of range: appends the value as insert(value) does.
    void insert(uint32_t index, const std::string& value);
    // Edits text and elements directly, without splitting again.
    void remove(uint32_t index);
    void swap(uint32_t a, uint32_t b);

    // "" out of range.
    std::string get(uint32_t index) const;
    std::string operator[](uint32_t index) const;
    // From the start of element first to the end of element last; "" when the range is invalid.
    std::string getSubstring(uint32_t first, uint32_t last) const;
    // 0 out of range or when the element holds no number.
    int toInt(uint32_t index) const;
    float toFloat(uint32_t index) const;
    uint32_t count() const;

private:
    void appendElement(uint32_t start, uint32_t length);
    void removeLast();

    std::vector<Element> elements;
    std::string text;
    std::string delimiters;
    DelimiterMode mode;
};

} // namespace Utils
} // namespace Engine
