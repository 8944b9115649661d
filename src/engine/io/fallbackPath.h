#pragma once
// The one retry for data files missing from the working folder: the same name
// under the game's bin/, as seen from a folder beside it.

#include <string>

namespace Engine {
namespace IO {

constexpr const char* FALLBACK_FOLDER = "../bin/";

// The name looked up once more when it is missing where it was asked for.
inline std::string fallbackPath(const std::string& name) { return FALLBACK_FOLDER + name; }

// `load` of the name; when that gives nothing (null, false), `load` of its fallback path once.
template <class Load>
auto loadWithFallback(const std::string& name, Load load) -> decltype(load(name)) {
    auto result = load(name);
    if (result)
        return result;
    return load(fallbackPath(name));
}

} // namespace IO
} // namespace Engine
