#include "engine/graphics/xmldepth.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Engine {
namespace Graphics {

namespace {

bool isBlank(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }

// The parser takes every byte from 127 up as a letter.
bool isNameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }

bool isNameChar(unsigned char c) { return isNameStart(c) || std::isdigit(c) || c == '-' || c == '.' || c == ':'; }

// The first `c` at or after p, null when the text has none. Walked by hand:
// the sanitizer build checks the whole rest of the text on every strchr or
// strstr, which would make the scan quadratic there.
const char* findChar(const char* p, char c) {
    while (*p && *p != c)
        ++p;
    return *p ? p : nullptr;
}

bool startsWith(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

bool startsWithNoCase(const char* p, const char* lowerPrefix) {
    for (; *lowerPrefix; ++p, ++lowerPrefix) {
        if (std::tolower(static_cast<unsigned char>(*p)) != *lowerPrefix)
            return false;
    }
    return true;
}

// The three byte-order marks that the parser skips as blanks in UTF-8 text.
bool isByteOrderMark(const char* p) {
    return startsWith(p, "\xEF\xBB\xBF") || startsWith(p, "\xEF\xBF\xBE") || startsWith(p, "\xEF\xBF\xBF");
}

// How many bytes the parser takes as one character in UTF-8 text, by its lead byte.
int utf8Length(unsigned char c) {
    if (c >= 0xF5 || c < 0xC2)
        return 1;
    if (c >= 0xF0)
        return 4;
    return c >= 0xE0 ? 3 : 2;
}

// The first byte at or after `from` that is in `set` (the terminator when
// none is); `cached` keeps the last answer, so that a scan stays linear.
const char* nextOf(const char* from, const char* set, const char*& cached) {
    if (cached < from)
        cached = from + std::strcspn(from, set);
    return cached;
}

// The parser jumps over bytes without looking at them in two places: a UTF-8
// lead byte takes the bytes after it as its own, and a numeric character
// reference runs to the next ';'. True when such a jump could hide a '<', a
// '>' or a quote (or the end of the text), so that a byte scan would see
// markup the parser does not. Well-formed UTF-8 and references never do.
bool hasHiddenMarkup(const char* text) {
    const char* semicolon = text + std::strcspn(text, ";");
    const char* markup = text + std::strcspn(text, "<>\"'");
    for (const char* p = text; *p; ++p) {
        const int length = utf8Length(static_cast<unsigned char>(*p));
        for (int i = 1; i < length; ++i) {
            if (static_cast<unsigned char>(p[i]) < 0x80)
                return true;
        }
        if (p[0] != '&' || p[1] != '#')
            continue;
        const char* end = nextOf(p + 2, ";", semicolon);
        if (*end == ';' && nextOf(p, "<>\"'", markup) < end)
            return true;
    }
    return false;
}

// Every element the parser could open starts with '<' and a name's first
// byte, so their number bounds any nesting it builds.
bool hasMoreElementTagsThan(const char* text, int limit) {
    int count = 0;
    for (const char* p = findChar(text, '<'); p; p = findChar(p + 1, '<')) {
        if (isNameStart(static_cast<unsigned char>(p[1])) && ++count > limit)
            return true;
    }
    return false;
}

// The reading of one scan: `unsure` is set where the parser's reading depends
// on the text's encoding, which the scan does not follow.
struct Scan {
    // Elements open now, and the most levels seen, an empty element counting
    // as one level below the open ones.
    int depth = 0;
    int deepest = 0;
    bool unsure = false;
};

// Past the first `end` at or after p; null when the text has none, which
// ends the parser's reading as well.
const char* after(const char* p, const char* end) {
    const size_t length = std::strlen(end);
    for (; *p; ++p) {
        if (std::strncmp(p, end, length) == 0)
            return p + length;
    }
    return nullptr;
}

const char* skipBlanks(const char* p, Scan& scan) {
    while (isBlank(static_cast<unsigned char>(*p)))
        ++p;
    // In UTF-8 text the parser skips these too, elsewhere it reads them as a word.
    if (isByteOrderMark(p)) {
        scan.unsure = true;
        return nullptr;
    }
    return p;
}

// One of the declaration's own attributes, whose quoted value may hold '>'.
const char* readDeclarationAttribute(const char* p, Scan& scan) {
    while (isNameChar(static_cast<unsigned char>(*p)))
        ++p;
    p = skipBlanks(p, scan);
    if (!p || *p != '=')
        return nullptr;
    p = skipBlanks(p + 1, scan);
    if (!p)
        return nullptr;
    if (*p == '"' || *p == '\'')
        return after(p + 1, *p == '"' ? "\"" : "'");
    for (; *p && !isBlank(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>'; ++p) {
        if (*p == '"' || *p == '\'')
            return nullptr;
    }
    return p;
}

// An XML declaration from past its "<?xml": the version, encoding and
// standalone values are read as attributes, every other word up to a blank or '>'.
const char* readDeclaration(const char* p, Scan& scan) {
    while (p && *p) {
        if (*p == '>')
            return p + 1;
        p = skipBlanks(p, scan);
        if (!p)
            return nullptr;
        if (startsWithNoCase(p, "version") || startsWithNoCase(p, "encoding") || startsWithNoCase(p, "standalone")) {
            p = readDeclarationAttribute(p, scan);
            continue;
        }
        while (*p && *p != '>' && !isBlank(static_cast<unsigned char>(*p)))
            ++p;
    }
    return nullptr;
}

// An element's start tag from past its '<': quoted values may hold '>' and "/>".
const char* readStartTag(const char* p, bool& empty) {
    for (; *p; ++p) {
        if (*p == '"' || *p == '\'') {
            p = findChar(p + 1, *p);
            if (!p)
                return nullptr;
            continue;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        if (p[0] == '/' && p[1] == '>') {
            empty = true;
            return p + 2;
        }
    }
    return nullptr;
}

// One piece of markup from its '<', told apart in the parser's order; returns
// where the parser goes on reading, null where it stops.
const char* readMarkup(const char* p, Scan& scan) {
    if (p[1] == '/') {
        if (scan.depth > 0)
            --scan.depth;
        return after(p, ">");
    }
    if (startsWithNoCase(p, "<?xml"))
        return readDeclaration(p + 5, scan);
    if (startsWith(p, "<!--"))
        return after(p + 4, "-->");
    if (startsWith(p, "<![CDATA["))
        return after(p + 9, "]]>");
    // Anything else that is no element runs to the first '>'.
    if (!isNameStart(static_cast<unsigned char>(p[1])))
        return after(p + 1, ">");
    bool empty = false;
    p = readStartTag(p + 1, empty);
    if (!p)
        return nullptr;
    scan.deepest = std::max(scan.deepest, scan.depth + 1);
    if (!empty)
        ++scan.depth;
    return p;
}

} // namespace

bool isXmlNestedDeeperThan(const char* text, int limit) {
    if (hasHiddenMarkup(text))
        return hasMoreElementTagsThan(text, limit);
    Scan scan;
    for (const char* p = findChar(text, '<'); p; p = findChar(p, '<')) {
        p = readMarkup(p, scan);
        if (scan.deepest > limit)
            return true;
        if (!p)
            break;
    }
    if (scan.unsure)
        return hasMoreElementTagsThan(text, limit);
    return false;
}

} // namespace Graphics
} // namespace Engine
