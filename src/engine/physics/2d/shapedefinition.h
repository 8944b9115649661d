#pragma once
// Finding a box or polygon definition inside a text. The scan follows the
// patterns "box *; *-?[\d]+ *, *-?[\d]+( *; *-?[\d]+ *, *-?[\d])?" and
// "polygon *(; *-?[\d]+ *, *-?[\d]+){3,}" searched anywhere in the text, with
// the same answers, but walks the text once without recursion, so texts of
// any length are safe.

#include <cstddef>
#include <string>

namespace Engine {
namespace Physics2D {

// The first part of text matching the box pattern: its start, and its length
// with the last number taken whole (the pattern itself stops after its first
// digit). False when there is none.
bool findBoxDefinition(const std::string& text, std::size_t& start, std::size_t& length);

// The first part of text matching the polygon pattern, with every pair that
// follows in it. False when there is none.
bool findPolygonDefinition(const std::string& text, std::size_t& start, std::size_t& length);

} // namespace Physics2D
} // namespace Engine
