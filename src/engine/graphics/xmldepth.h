#pragma once
// A check of XML text before it reaches the XML parser, which recurses once
// per level of element nesting (and once more per level when the document is
// freed), so that a deep enough document overflows the stack, and which
// compares each attribute's name with every earlier one of its element, so
// that an element of many attributes takes time quadratic in their number.

namespace Engine {
namespace Graphics {

// What the parser makes of a text, as far as its stack and its time depend on it.
struct XmlShape {
    // The deepest element the parser enters (a lone root element is one level),
    // an element whose start tag is cut or broken included.
    int depth = 0;
    // The most attributes the parser reads on one element.
    int attributes = 0;
};

// Reads the zero-terminated text as TinyXML's Parse reads it when given the
// text followed by three more zero bytes and its default encoding: the
// encoding taken from a leading byte-order mark or the first declaration,
// UTF-8 sequences and character references stepped over whole where the
// parser steps over them, and every other byte as the parser reads it. Stops
// where the parser fails (but for a repeated attribute name, which it does not
// look for), or as soon as a count passes its limit, so that the result then
// holds a count one past that limit. Linear in the text; keeps at most
// `depthLimit` + 1 element names.
XmlShape scanXml(const char* text, int depthLimit, int attributeLimit);

// True when the parser would enter elements nested more than `limit` levels
// deep in the zero-terminated text.
bool isXmlNestedDeeperThan(const char* text, int limit);

} // namespace Graphics
} // namespace Engine
