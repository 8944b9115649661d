#include "engine/graphics/xmldepth.h"

#include <cctype>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace Engine {
namespace Graphics {

namespace {

bool isBlank(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isspace(u) || c == '\n' || c == '\r';
}

// The parser takes every byte from 127 up as a letter, whatever the encoding.
bool isNameStart(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalpha(u) || c == '_';
}

bool isNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 127 || std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':';
}

// A prefix test that stops at the first difference or at the end of the text.
bool startsWith(const char* p, const char* prefix) {
    for (; *prefix; ++p, ++prefix) {
        if (*p != *prefix)
            return false;
    }
    return true;
}

bool startsWithNoCase(const char* p, const char* lowerPrefix) {
    for (; *lowerPrefix; ++p, ++lowerPrefix) {
        if (std::tolower(static_cast<unsigned char>(*p)) != *lowerPrefix)
            return false;
    }
    return true;
}

// The first `c` at or after p, null when the text has none. Walked by hand:
// the sanitizer build checks the whole rest of the text on every strchr.
const char* findChar(const char* p, char c) {
    while (*p && *p != c)
        ++p;
    return *p ? p : nullptr;
}

// The three-byte marks that the parser skips as blanks in UTF-8 text.
bool isByteOrderMark(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)));
}

// How many bytes the parser takes as one character of UTF-8 text, by its lead byte.
int utf8Length(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0xF5 || u < 0xC2)
        return 1;
    if (u >= 0xF0)
        return 4;
    return u >= 0xE0 ? 3 : 2;
}

// The value of a digit of a character reference, -1 for any other byte.
int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (!hex)
        return -1;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct NamedEntity {
    const char* text;
    char value;
};

const NamedEntity NAMED_ENTITIES[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
};

// The parser's encoding is UTF-8 for a declaration whose encoding is empty or
// begins with either spelling of UTF-8, in any case.
bool namesUtf8(const char* encoding) {
    return !*encoding || startsWithNoCase(encoding, "utf-8") || startsWithNoCase(encoding, "utf8");
}

// The kinds of markup the parser tells apart by the bytes at a '<', in its order.
enum class Markup { Declaration, Comment, Cdata, Unknown, Element };

Markup identify(const char* p) {
    if (startsWithNoCase(p, "<?xml"))
        return Markup::Declaration;
    if (startsWith(p, "<!--"))
        return Markup::Comment;
    if (startsWith(p, "<![CDATA["))
        return Markup::Cdata;
    if (startsWith(p, "<!"))
        return Markup::Unknown;
    return isNameStart(p[1]) ? Markup::Element : Markup::Unknown;
}

// One reading of a text. Each step takes the position where the parser's
// matching step starts and returns where it ends, null where the parser fails
// (and so stops reading).
class Scanner {
public:
    Scanner(int depthLimit, int attributeLimit) : depthLimit(depthLimit), attributeLimit(attributeLimit) {}

    XmlShape scan(const char* text);

private:
    // An element name, for the match with its end tag.
    struct Name {
        const char* begin;
        size_t length;
    };

    const char* skipBlanks(const char* p) const;
    const char* readChar(const char* p, std::string* value) const;
    const char* readReference(const char* p, std::string* value) const;
    const char* readQuoted(const char* p, char quote, std::string* value) const;
    const char* readText(const char* p) const;
    const char* readAttribute(const char* p, std::string* value) const;
    const char* readDeclaration(const char* p, std::string* encoding) const;
    const char* readMarkup(Markup kind, const char* p, std::string* encoding) const;
    const char* readElement(const char* p);
    const char* enterElement(const char* p);
    const char* readStartTag(const char* p, Name& name, bool& empty);
    const char* readContent(const char* p, bool& child) const;
    const char* readEndTag(const char* p);

    const int depthLimit;
    const int attributeLimit;
    XmlShape shape;
    // A count has passed its limit: the reading stops there.
    bool over = false;
    // The parser reads multi-byte characters and byte-order marks only in UTF-8 text.
    bool utf8 = false;
    // The elements whose content is being read, innermost last.
    std::vector<Name> open;
};

// Null at the end of the text, as the parser's skip gives it.
const char* Scanner::skipBlanks(const char* p) const {
    if (!p || !*p)
        return nullptr;
    while (isBlank(*p) || (utf8 && isByteOrderMark(p)))
        p += isBlank(*p) ? 1 : 3;
    return p;
}

// One character of text or of an attribute value; `value`, where given,
// gets it as the parser stores it outside UTF-8 text.
const char* Scanner::readChar(const char* p, std::string* value) const {
    const int length = utf8 ? utf8Length(*p) : 1;
    if (length == 1) {
        if (*p == '&')
            return readReference(p, value);
        if (value)
            value->push_back(*p);
        return p + 1;
    }
    // The parser steps over the whole sequence without looking at it. Where
    // that would pass the end, it lands on the zero bytes after the text,
    // which end its reading as the terminator ends this one.
    for (int i = 1; i < length; ++i) {
        if (!p[i])
            return p + i;
    }
    if (value)
        value->append(p, static_cast<size_t>(length));
    return p + length;
}

// A numeric reference runs to the next ';' however far it is, and its digits
// are read backwards from there to the nearest 'x' or '#'; the five named
// ones are taken whole, and any other '&' is dropped from the value.
const char* Scanner::readReference(const char* p, std::string* value) const {
    if (p[1] == '#' && p[2]) {
        const bool hex = p[2] == 'x';
        if (hex && !p[3])
            return nullptr;
        const char* semicolon = findChar(p + (hex ? 3 : 2), ';');
        if (!semicolon)
            return nullptr;
        unsigned long code = 0;
        unsigned multiplier = 1;
        for (const char* q = semicolon - 1; *q != (hex ? 'x' : '#'); --q) {
            const int digit = digitValue(*q, hex);
            if (digit < 0)
                return nullptr;
            code += multiplier * static_cast<unsigned>(digit);
            multiplier *= hex ? 16 : 10;
        }
        if (value)
            value->push_back(static_cast<char>(code));
        return semicolon + 1;
    }
    for (const NamedEntity& entity : NAMED_ENTITIES) {
        if (startsWith(p, entity.text)) {
            if (value)
                value->push_back(entity.value);
            return p + std::strlen(entity.text);
        }
    }
    return p + 1;
}

// A quoted value from past its opening quote; text that ends right after the
// closing quote is a failure too.
const char* Scanner::readQuoted(const char* p, char quote, std::string* value) const {
    while (*p && *p != quote) {
        p = readChar(p, value);
        if (!p)
            return nullptr;
    }
    if (!*p || !p[1])
        return nullptr;
    return p + 1;
}

// Text between markup, up to the '<' that ends it, which must not be the last byte.
const char* Scanner::readText(const char* p) const {
    p = skipBlanks(p);
    if (!p)
        return nullptr;
    while (*p && *p != '<') {
        p = isBlank(*p) ? p + 1 : readChar(p, nullptr);
        if (!p)
            return nullptr;
    }
    if (!*p || !p[1])
        return nullptr;
    return p;
}

// name = value, the value quoted or running to a blank, '/' or '>'.
const char* Scanner::readAttribute(const char* p, std::string* value) const {
    p = skipBlanks(p);
    if (!p || !isNameStart(*p))
        return nullptr;
    while (isNameChar(*p))
        ++p;
    if (!*p)
        return nullptr;
    p = skipBlanks(p);
    if (!p || *p != '=')
        return nullptr;
    p = skipBlanks(p + 1);
    if (!p || !*p)
        return nullptr;
    if (*p == '"' || *p == '\'')
        return readQuoted(p + 1, *p, value);
    for (; *p && !isBlank(*p) && *p != '/' && *p != '>'; ++p) {
        if (*p == '"' || *p == '\'')
            return nullptr;
        if (value)
            value->push_back(*p);
    }
    return p;
}

// A declaration from its '<': the version, encoding and standalone values are
// read as attributes (the last encoding's value kept), every other word is
// skipped up to a blank or '>'.
const char* Scanner::readDeclaration(const char* p, std::string* encoding) const {
    p += 5;
    while (*p) {
        if (*p == '>')
            return p + 1;
        p = skipBlanks(p);
        if (!p || !*p)
            return nullptr;
        if (startsWithNoCase(p, "version") || startsWithNoCase(p, "standalone")) {
            p = readAttribute(p, nullptr);
        } else if (startsWithNoCase(p, "encoding")) {
            if (encoding)
                encoding->clear();
            p = readAttribute(p, encoding);
        } else {
            while (*p && *p != '>' && !isBlank(*p))
                ++p;
        }
        if (!p)
            return nullptr;
    }
    return nullptr;
}

// Any markup but an element, from its '<'.
const char* Scanner::readMarkup(Markup kind, const char* p, std::string* encoding) const {
    switch (kind) {
    case Markup::Declaration:
        return readDeclaration(p, encoding);
    case Markup::Comment:
        for (p += 4; *p && !startsWith(p, "-->"); ++p) {
        }
        return *p ? p + 3 : p;
    case Markup::Cdata:
        for (p += 9; *p && !startsWith(p, "]]>"); ++p) {
        }
        if (!*p || !p[3])
            return nullptr;
        return p + 3;
    default: {
        const char* end = findChar(p + 1, '>');
        return end ? end + 1 : p + std::strlen(p);
    }
    }
}

// A whole element from its '<', its descendants read without recursion.
const char* Scanner::readElement(const char* p) {
    const size_t outside = open.size();
    p = enterElement(p);
    while (p && open.size() > outside) {
        bool child = false;
        p = readContent(p, child);
        if (p)
            p = child ? enterElement(p) : readEndTag(p);
    }
    return p;
}

// The parser's recursion reaches an element before it reads the element's
// tag, so that a cut or broken start tag is one level as well.
const char* Scanner::enterElement(const char* p) {
    const int depth = static_cast<int>(open.size()) + 1;
    if (depth > shape.depth) {
        shape.depth = depth;
        if (depth > depthLimit) {
            over = true;
            return nullptr;
        }
    }
    Name name{nullptr, 0};
    bool empty = false;
    p = readStartTag(p, name, empty);
    if (p && !empty)
        open.push_back(name);
    return p;
}

const char* Scanner::readStartTag(const char* p, Name& name, bool& empty) {
    p = skipBlanks(p + 1);
    if (!p || !isNameStart(*p))
        return nullptr;
    name.begin = p;
    while (isNameChar(*p))
        ++p;
    name.length = static_cast<size_t>(p - name.begin);
    for (int attributes = 1; *p; ++attributes) {
        p = skipBlanks(p);
        if (!p || !*p)
            return nullptr;
        if (*p == '/' || *p == '>') {
            empty = *p == '/';
            if (empty && p[1] != '>')
                return nullptr;
            return p + (empty ? 2 : 1);
        }
        // Counted before it is read: the parser's time goes into comparing names.
        if (attributes > shape.attributes) {
            shape.attributes = attributes;
            if (attributes > attributeLimit) {
                over = true;
                return nullptr;
            }
        }
        p = readAttribute(p, nullptr);
        if (!p)
            return nullptr;
    }
    return nullptr;
}

// An element's content from past its start tag or a child's end, up to the
// next child element's '<' (`child` set) or the "</" of an end tag.
const char* Scanner::readContent(const char* p, bool& child) const {
    p = skipBlanks(p);
    while (p && *p) {
        if (*p != '<') {
            p = readText(p);
        } else if (p[1] == '/') {
            child = false;
            return p;
        } else {
            const Markup kind = identify(p);
            if (kind == Markup::Element) {
                child = true;
                return p;
            }
            p = readMarkup(kind, p, nullptr);
        }
        p = skipBlanks(p);
    }
    return nullptr;
}

// "</", the innermost open element's name (as a prefix), blanks and '>'.
const char* Scanner::readEndTag(const char* p) {
    const Name& name = open.back();
    if (std::strncmp(p + 2, name.begin, name.length) != 0)
        return nullptr;
    p = skipBlanks(p + 2 + name.length);
    if (!p || *p != '>')
        return nullptr;
    open.pop_back();
    return p + 1;
}

XmlShape Scanner::scan(const char* text) {
    if (!*text)
        return shape;
    // A leading byte-order mark makes the whole text UTF-8; else the first
    // declaration at the top decides, for what follows it.
    utf8 = startsWith(text, "\xEF\xBB\xBF");
    bool decided = utf8;
    for (const char* p = skipBlanks(text); p && *p == '<' && !over; p = skipBlanks(p)) {
        const Markup kind = identify(p);
        if (kind == Markup::Element) {
            p = readElement(p);
            continue;
        }
        std::string encoding;
        const bool deciding = !decided && kind == Markup::Declaration;
        p = readMarkup(kind, p, deciding ? &encoding : nullptr);
        if (deciding) {
            decided = true;
            utf8 = namesUtf8(encoding.c_str());
        }
    }
    return shape;
}

} // namespace

XmlShape scanXml(const char* text, int depthLimit, int attributeLimit) {
    return Scanner(depthLimit, attributeLimit).scan(text);
}

bool isXmlNestedDeeperThan(const char* text, int limit) {
    return scanXml(text, limit, INT_MAX).depth > limit;
}

} // namespace Graphics
} // namespace Engine
