// Splits arbitrary text in both modes with a delimiter set taken from the
// input, reads every element as a number and edits the elements.

#include "engine/utils/StringParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

using Engine::Utils::StringParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    size_t split = data[0] % size;
    std::string delimiters(reinterpret_cast<const char*>(data + 1), split > 0 ? split - 1 : 0);
    std::string text(reinterpret_cast<const char*>(data) + split, size - split);
    for (int mode = 0; mode < 2; ++mode) {
        StringParser parser(text, delimiters, static_cast<StringParser::DelimiterMode>(mode));
        uint32_t count = parser.count();
        for (uint32_t i = 0; i <= count; ++i) {
            (void)parser.toInt(i);
            (void)parser.toFloat(i);
            (void)parser.getSubstring(0, i);
        }
        if (count >= 2) {
            parser.swap(0, count - 1);
            parser.remove(0);
            parser.insert(1, "x");
            parser.set(0, "y");
        }
        (void)parser.getSubstring(0, parser.count() ? parser.count() - 1 : 0);
    }
    return 0;
}
