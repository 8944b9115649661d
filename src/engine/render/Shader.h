#pragma once
// One linked GL program of a vertex and a fragment stage, read from the
// sectioned source format (pragma lines split the stages and include files).
// Owns the program and the lookup cache of its uniform and block names.

#include "engine/core/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace Engine {
namespace Utils {
class StringParser;
}

// The stage files of a shader that has no combined file.
constexpr const char* SHADER_VERTEX_EXTENSION = ".vs";
constexpr const char* SHADER_FRAGMENT_EXTENSION = ".fs";

namespace Render {

class Shader : public Core::RefCounted {
public:
    // A chain holds the top file and at most this many levels of includes.
    static constexpr int MAX_INCLUDE_LEVEL = 32;
    static constexpr const char* PRAGMA_MARKER = "kelvarix";
    static constexpr const char* PRAGMA_INCLUDE = "include";
    static constexpr const char* PRAGMA_SHADER_VERTEX = "vertex";
    static constexpr const char* PRAGMA_SHADER_FRAGMENT = "fragment";
    // The bytes read in one load: every byte of a file (blank lines and what follows
    // a zero byte too) counts again on each include of it. The game's shaders are a
    // few KB; includes that multiply, and files too large to split, stop here.
    static constexpr size_t MAX_SOURCE_SIZE = 1 << 20;

    // Only the shader manager makes shaders.
    Shader();
    ~Shader();
    // The destructor deletes the program: a copy would delete it twice.
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Reads, compiles and links the shader `name` (one combined file, or the
    // pair name.vs and name.fs); true when the program is linked.
    bool load(const std::string& name);
    // Reads one source file into the two stage texts, starting in the vertex
    // section when `vertexSection` is set; includes are read at depth + 1.
    // False when the file or an include cannot be read, the chain is too deep
    // or the source read grows past MAX_SOURCE_SIZE.
    bool load(const std::string& path, std::string& vertex, std::string& fragment, bool vertexSection, int depth);
    // Deletes the program and forgets the cached names.
    void clear();

    // The uniform's location, -1 when the program lacks it (not cached then).
    int32_t getUniform(const std::string& name) const;
    // The block's index, GL_INVALID_INDEX when the program lacks it.
    uint32_t getUniformBlock(const std::string& name) const;
    uint32_t getProgramID() const { return program; }

private:
    // One load's reading: the lines of each file, read once whatever the spelling
    // of its path, and the bytes counted so far.
    struct SourceReading;

    bool readSources(const std::string& name, std::string& vertex, std::string& fragment);
    bool read(SourceReading& reading, const std::string& path, std::string& vertex, std::string& fragment,
              bool vertexSection, int depth);
    bool readDirective(SourceReading& reading, const std::string& path, const Utils::StringParser& words,
                       unsigned index, std::string& vertex, std::string& fragment, bool& vertexSection, int depth);
    bool link(const std::string& name, uint32_t vertexStage, uint32_t fragmentStage);

    uint32_t program = 0;
    // Found names only: a uniform's location or a block's index, by name.
    mutable std::map<std::string, int32_t> uniforms;
};

} // namespace Render
} // namespace Engine
