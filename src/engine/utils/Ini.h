#pragma once
// Reads the key=value lines of one named section of an INI file into an ordered
// map and writes such a map back as one section. Owns the map.

#include <cstdint>
#include <map>
#include <string>

namespace Engine {
namespace Utils {

class Ini {
public:
    Ini();
    ~Ini();

    // An INI file is a short list of settings; a larger file is not read.
    static constexpr uint64_t MAX_FILE_BYTES = 16u << 20;

    // False when the path is no regular file, cannot be read, is larger than
    // MAX_FILE_BYTES or memory runs out (the map is then unchanged); true otherwise,
    // also when the section is missing (the map is then empty).
    bool open(const std::string& path, const std::string& section);
    // False when the path is no regular file and cannot be created, or any write
    // fails; a failed save leaves the file as it was, or its old content whole in
    // a backup beside it (see IO::replaceRegularFile).
    bool save(const std::string& path, const std::string& section);
    void clear();

    // A missing key is inserted with an empty value.
    void get(const std::string& key, std::string& value);
    std::string get(const std::string& key);
    void set(const std::string& key, const std::string& value);

    // Iteration in key order: getFirst, then getNext until it gives false.
    bool getFirst(std::string& key, std::string& value);
    bool getNext(std::string& key, std::string& value);

private:

    std::map<std::string, std::string> values;
    std::map<std::string, std::string>::iterator cursor;
};

} // namespace Utils
} // namespace Engine
