#pragma once
// The path rules of sprite files: the extension that picks the loader, and how
// a path written inside a sprite file is found from the sprite file's own path.

#include <string>

namespace Engine {
namespace Graphics {

class SpritePath {
public:
    // The text after the last '.', ignoring empty pieces ("hero." gives "hero"); "" for "".
    static std::string getExtension(const std::string& path);
    // A value beginning with '/' is taken from the working directory.
    static bool isAbsolute(const std::string& value);
    // "/data/x.png" gives "data/x.png"; any other value is joined to the sprite file's folder.
    static std::string resolve(const std::string& spritePath, const std::string& value);
};

} // namespace Graphics
} // namespace Engine
