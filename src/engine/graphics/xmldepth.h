#pragma once
// A check of XML text before it reaches the XML parser, which recurses once
// per level of element nesting (and once more per level when the document is
// freed), so that a deep enough document overflows the stack.

namespace Engine {
namespace Graphics {

// True when the parser could find elements nested more than `limit` levels
// deep in the zero-terminated text (a lone root element is one level). The count never falls below the nesting
// the parser would build: comments, CDATA sections, declarations, other
// markup, quoted attribute values and empty-element tags are read as the
// parser reads them, and text whose reading could hide markup from a byte
// scan is judged by the number of element tags it holds instead.
bool isXmlNestedDeeperThan(const char* text, int limit);

} // namespace Graphics
} // namespace Engine
