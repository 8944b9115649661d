#include "engine/physics/2d/shapedefinition.h"

namespace Engine {
namespace Physics2D {

namespace {

const std::size_t NO_MATCH = std::string::npos;

std::size_t skipBlanks(const std::string& text, std::size_t i) {
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "-?[\d]+" at i: the end of the number, or NO_MATCH.
std::size_t matchInteger(const std::string& text, std::size_t i) {
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    std::size_t digits = i;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i > digits ? i : NO_MATCH;
}

std::size_t matchChar(const std::string& text, std::size_t i, char c) {
    return i < text.size() && text[i] == c ? i + 1 : NO_MATCH;
}

// "; *-?[\d]+ *, *-?[\d]+" at i: the end of the pair, or NO_MATCH.
std::size_t matchPair(const std::string& text, std::size_t i) {
    i = matchChar(text, i, ';');
    if (i == NO_MATCH) {
        return NO_MATCH;
    }
    i = matchInteger(text, skipBlanks(text, i));
    if (i == NO_MATCH) {
        return NO_MATCH;
    }
    i = matchChar(text, skipBlanks(text, i), ',');
    if (i == NO_MATCH) {
        return NO_MATCH;
    }
    return matchInteger(text, skipBlanks(text, i));
}

// The box at i, which holds "box": the end of the match, or NO_MATCH.
std::size_t matchBoxAt(const std::string& text, std::size_t i) {
    std::size_t size = matchPair(text, skipBlanks(text, i + 3));
    if (size == NO_MATCH) {
        return NO_MATCH;
    }
    std::size_t position = matchPair(text, skipBlanks(text, size));
    return position == NO_MATCH ? size : position;
}

// The polygon at i, which holds "polygon": the end of the match, or NO_MATCH.
std::size_t matchPolygonAt(const std::string& text, std::size_t i) {
    std::size_t end = skipBlanks(text, i + 7);
    int pairs = 0;
    for (std::size_t next = matchPair(text, end); next != NO_MATCH; next = matchPair(text, end)) {
        end = next;
        ++pairs;
    }
    return pairs >= 3 ? end : NO_MATCH;
}

bool findFirst(const std::string& text, const char* keyword, std::size_t (*matchAt)(const std::string&, std::size_t),
               std::size_t& start, std::size_t& length) {
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
        std::size_t end = matchAt(text, at);
        if (end != NO_MATCH) {
            start = at;
            length = end - at;
            return true;
        }
    }
    return false;
}

} // namespace

bool findBoxDefinition(const std::string& text, std::size_t& start, std::size_t& length) {
    return findFirst(text, "box", matchBoxAt, start, length);
}

bool findPolygonDefinition(const std::string& text, std::size_t& start, std::size_t& length) {
    return findFirst(text, "polygon", matchPolygonAt, start, length);
}

} // namespace Physics2D
} // namespace Engine
