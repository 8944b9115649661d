#pragma once
// What the XML parser builds from a text, measured as the pre-scan of sprite
// files measures it. Header-only, so that the fuzz harness shares it without
// the test library and GoogleTest.

#include <tinyxml.h>

#include <algorithm>
#include <string>

namespace TestSupport {

// The deepest element nesting of a (possibly partial) tree: a failed parse
// keeps every element it entered, the one whose tag failed included, so that
// this is also the depth of the parser's recursion.
inline int treeDepth(const TiXmlNode* node) {
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        deepest = std::max(deepest, treeDepth(child));
    return deepest + (node->ToElement() ? 1 : 0);
}

// The most attributes any one element of the tree holds.
inline int mostAttributes(const TiXmlNode* node) {
    int most = 0;
    if (const TiXmlElement* element = node->ToElement()) {
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            ++most;
    }
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        most = std::max(most, mostAttributes(child));
    return most;
}

struct ParsedXml {
    bool ok;
    int depth;
    int attributes;
};

// The parser's reading of a text, as the sprite loader hands it over: with
// three more zero bytes, for the UTF-8 steps that pass the end.
inline ParsedXml parseXml(const std::string& text) {
    const std::string padded = text + std::string(3, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return {!document.Error(), treeDepth(&document), mostAttributes(&document)};
}

} // namespace TestSupport
