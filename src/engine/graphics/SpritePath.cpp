#include "engine/graphics/SpritePath.h"

#include "engine/utils/StringParser.h"

namespace Engine {
namespace Graphics {

std::string SpritePath::getExtension(const std::string& path) {
    Engine::Utils::StringParser parts(path, ".", Engine::Utils::StringParser::SKIP_EMPTY);
    // With no element the index wraps past the end, which gives "".
    return parts[parts.count() - 1];
}

bool SpritePath::isAbsolute(const std::string& value) {
    return !value.empty() && value[0] == '/';
}

std::string SpritePath::resolve(const std::string& spritePath, const std::string& value) {
    if (isAbsolute(value))
        return value.substr(1);
    // Only '/' separates folders; a path without one has no folder.
    std::string::size_type slash = spritePath.rfind('/');
    if (slash == std::string::npos)
        return value;
    return spritePath.substr(0, slash + 1) + value;
}

} // namespace Graphics
} // namespace Engine
