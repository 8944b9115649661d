#include "engine/render/Shader.h"

#include "engine/debug/Log.h"
#include "engine/io/Resource.h"
#include "engine/render/glError.h"
#include "engine/utils/StringParser.h"

#include <GL/glew.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {
namespace Render {

struct Shader::SourceReading {
    struct File {
        std::vector<std::string> lines; // the non-empty lines
        size_t size = 0;                // every byte of the file
    };
    // An include names its file again on every visit; the file is read once.
    std::map<std::string, File> files;
    size_t size = 0;

    // The file's lines, its bytes counted; null after a FAIL line when it cannot be
    // read or its bytes take the reading past MAX_SOURCE_SIZE.
    const File* take(const std::string& path, int depth);
    bool fits(uint64_t bytes) const;
    void refuse(const std::string& path, int depth) const;
};

namespace {

// The driver's compile log, one FAIL line per non-empty line.
void logCompileLog(GLuint stage) {
    GLint length = 0;
    glGetShaderiv(stage, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        glGetShaderInfoLog(stage, length, nullptr, text.data());
    LOG_FAIL("Shader.load: Nie udalo sie skompilowac shadera");
    Utils::StringParser lines(text.data(), "\r\n", Utils::StringParser::SKIP_EMPTY);
    for (unsigned i = 0; i < lines.count(); ++i)
        LOG_FAIL("Shader.load: {}", lines.get(i));
}

// The compiled stage object, or 0 (nothing left behind) when it failed.
GLuint compileStage(GLenum type, const std::string& text) {
    GLuint stage = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(stage, 1, &source, nullptr);
    glCompileShader(stage);
    GLint status = GL_FALSE;
    glGetShaderiv(stage, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return stage;
    logCompileLog(stage);
    glDeleteShader(stage);
    return 0;
}

} // namespace

Shader::Shader() {}

Shader::~Shader() { clear(); }

bool Shader::load(const std::string& name) {
    const std::string vertexName = name + SHADER_VERTEX_EXTENSION;
    const std::string fragmentName = name + SHADER_FRAGMENT_EXTENSION;
    clear();
    glGetError();
    LOG_INFO("Shader.load: Wczytywanie \"{}\"", name);

    std::string vertexText;
    std::string fragmentText;
    if (!readSources(name, vertexText, fragmentText))
        return false;

    // Both stages are compiled so that both logs appear.
    GLuint vertexStage = compileStage(GL_VERTEX_SHADER, vertexText);
    GLuint fragmentStage = compileStage(GL_FRAGMENT_SHADER, fragmentText);
    if (vertexStage == 0 || fragmentStage == 0) {
        if (vertexStage != 0)
            glDeleteShader(vertexStage);
        if (fragmentStage != 0)
            glDeleteShader(fragmentStage);
        return false;
    }
    if (!link(name, vertexStage, fragmentStage))
        return false;
    LOG_OK("Shader.load: Shader \"{}\" gotowy [GLid: {}]", name, program);
    return true;
}

bool Shader::readSources(const std::string& name, std::string& vertex, std::string& fragment) {
    SourceReading reading;
    if (IO::Resource::find(name))
        return read(reading, name, vertex, fragment, true, 0);
    if (!read(reading, name + SHADER_VERTEX_EXTENSION, vertex, fragment, true, 0))
        return false;
    return read(reading, name + SHADER_FRAGMENT_EXTENSION, vertex, fragment, false, 0);
}

bool Shader::link(const std::string& name, GLuint vertexStage, GLuint fragmentStage) {
    program = glCreateProgram();
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("Shader.load: Nie udalo sie utworzyc programu");
        LOG_FAIL("Shader.load: {}", glErrorText(error));
        glDeleteShader(vertexStage);
        glDeleteShader(fragmentStage);
        if (program != 0)
            glDeleteProgram(program);
        program = 0;
        return false;
    }
    glAttachShader(program, vertexStage);
    glAttachShader(program, fragmentStage);
    glLinkProgram(program);
    glDetachShader(program, vertexStage);
    glDetachShader(program, fragmentStage);
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);

    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    error = glGetError();
    if (status == GL_TRUE && error == GL_NO_ERROR)
        return true;
    LOG_FAIL("Shader.load: Linkowanie programu nie powiodlo sie \"{}\", \"{}\"", name + SHADER_VERTEX_EXTENSION,
             name + SHADER_FRAGMENT_EXTENSION);
    if (error != GL_NO_ERROR)
        LOG_FAIL("Shader.load: {}", glErrorText(error));
    glDeleteProgram(program);
    program = 0;
    return false;
}

bool Shader::load(const std::string& path, std::string& vertex, std::string& fragment, bool vertexSection,
                  int depth) {
    SourceReading reading;
    return read(reading, path, vertex, fragment, vertexSection, depth);
}

namespace {

// One key for every spelling of a file's path: "d/./a.glsl" and "d//a.glsl" name
// "d/a.glsl". Only what the system resolves alike is merged: ".." stays (a link may
// stand before it), and so does a last "." or "/", which make the path a folder's.
std::string samePathKey(const std::string& path) {
    std::string key = path.compare(0, 1, "/") == 0 ? "/" : "";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const bool last = end == path.size();
        const size_t length = end - start;
        const bool dot = length == 1 && path[start] == '.';
        if (length > 0 && !(dot && !last)) {
            key.append(path, start, length);
            if (!last)
                key += '/';
        }
        start = end + 1;
    }
    return key;
}

// A pack finds items by the path as written, so a name that a pack serves is its
// own key; kept apart from the file keys, which it could otherwise shadow.
std::string fileKey(const std::string& path, bool fromPack) {
    return fromPack ? std::string(1, '\0') + path : samePathKey(path);
}

// The size of the file that loading the path reads, when that is a regular file
// on disk; -1 otherwise (a pack or the fallback folder may serve the name).
int64_t sizeOnDisk(const std::string& path, bool fromPack) {
    struct stat info;
    if (fromPack || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

void splitLines(const char* text, std::vector<std::string>& lines) {
    Utils::StringParser parser(text, "\n\r", Utils::StringParser::SKIP_EMPTY);
    lines.reserve(parser.count());
    for (unsigned i = 0; i < parser.count(); ++i)
        lines.push_back(parser.get(i));
}

} // namespace

bool Shader::SourceReading::fits(uint64_t bytes) const {
    return bytes <= MAX_SOURCE_SIZE - size;
}

void Shader::SourceReading::refuse(const std::string& path, int depth) const {
    LOG_FAIL("Shader.load: [{:2d}: {}] Kod shadera z dolaczonymi plikami przekracza {} bajtow", depth, path,
             MAX_SOURCE_SIZE);
}

const Shader::SourceReading::File* Shader::SourceReading::take(const std::string& path, int depth) {
    const bool fromPack = path.find(':') != std::string::npos || IO::Resource::findRes(path);
    const std::string key = fileKey(path, fromPack);
    auto cached = files.find(key);
    if (cached != files.end()) {
        if (!fits(cached->second.size)) {
            refuse(path, depth);
            return nullptr;
        }
        size += cached->second.size;
        return &cached->second;
    }
    // A file too large is refused by its size, before a byte of it is read.
    const int64_t onDisk = sizeOnDisk(path, fromPack);
    if (onDisk >= 0 && !fits(static_cast<uint64_t>(onDisk))) {
        refuse(path, depth);
        return nullptr;
    }
    std::unique_ptr<char[]> data(IO::Resource::load(path));
    if (!data) {
        LOG_FAIL("Shader.load: Nie udalo sie wczytac \"{}\"", path);
        return nullptr;
    }
    // The text ends at the first zero byte, but every byte was read.
    const size_t bytes = IO::Resource::getSize();
    if (!fits(bytes)) {
        refuse(path, depth);
        return nullptr;
    }
    size += bytes;
    File file;
    file.size = bytes;
    splitLines(data.get(), file.lines);
    return &files.emplace(key, std::move(file)).first->second;
}

bool Shader::read(SourceReading& reading, const std::string& path, std::string& vertex, std::string& fragment,
                  bool vertexSection, int depth) {
    if (depth > MAX_INCLUDE_LEVEL)
        return false;
    LOG_DBG("Shader.load: [{:2d}: {}] ", depth, path);
    const SourceReading::File* file = reading.take(path, depth);
    if (!file)
        return false;
    LOG_DBG("Shader.load: [{:2d}: {}] Wczytano kod shadera", depth, path);
    Utils::StringParser words("", " \t", Utils::StringParser::SKIP_EMPTY);

    // By reference: a map entry stays put while includes add others.
    const std::vector<std::string>& lines = file->lines;
    for (unsigned i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line[0] == '#') {
            words.set(line);
            if (words.get(0) == "#pragma" && words.get(1) == PRAGMA_MARKER) {
                if (!readDirective(reading, path, words, i, vertex, fragment, vertexSection, depth))
                    return false;
                continue;
            }
        }
        std::string& section = vertexSection ? vertex : fragment;
        section += line;
        section += '\n';
    }
    return true;
}

bool Shader::readDirective(SourceReading& reading, const std::string& path, const Utils::StringParser& words,
                           unsigned index, std::string& vertex, std::string& fragment, bool& vertexSection,
                           int depth) {
    const std::string command = words.get(2);
    if (command == PRAGMA_SHADER_VERTEX) {
        vertexSection = true;
        return true;
    }
    if (command == PRAGMA_SHADER_FRAGMENT) {
        vertexSection = false;
        return true;
    }
    // Any other command, or none, drops the line.
    if (command != PRAGMA_INCLUDE)
        return true;
    if (words.count() < 4) {
        LOG_FAIL("Shader.load: [{:2d}: {}] Nie podano sciezki do pliku (linia {})", depth, path, index);
        return false;
    }
    // Joined to the including file's folder; a backslash separates no folders.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string includePath = folder + words.get(3);
    LOG_DBG("Shader.load: [{:2d}: {}][include \"{}\"]", depth, path, includePath);
    // The include keeps its section switches to itself.
    return read(reading, includePath, vertex, fragment, vertexSection, depth + 1);
}

void Shader::clear() {
    LOG_DBG("Shader.clear: Czyszczenie shadera: [program: {}] [uniforms: {}]", program, uniforms.size());
    if (program != 0)
        glDeleteProgram(program);
    program = 0;
    uniforms.clear();
}

int32_t Shader::getUniform(const std::string& name) const {
    auto cached = uniforms.find(name);
    if (cached != uniforms.end())
        return cached->second;
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0)
        uniforms[name] = location;
    return location;
}

uint32_t Shader::getUniformBlock(const std::string& name) const {
    auto cached = uniforms.find(name);
    if (cached != uniforms.end())
        return static_cast<uint32_t>(cached->second);
    const GLuint index = glGetUniformBlockIndex(program, name.c_str());
    if (index != GL_INVALID_INDEX)
        uniforms[name] = static_cast<int32_t>(index);
    return index;
}

} // namespace Render
} // namespace Engine
