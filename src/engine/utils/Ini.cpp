#include "engine/utils/Ini.h"

#include "engine/io/filesystem.h"

#include <fstream>

namespace Engine {
namespace Utils {

namespace {

// Keys are 1 to 1023 characters, so the separating "=" stands at index 1 to 1023.
constexpr size_t MAX_KEY_LENGTH = 1023;

std::string sectionName(const std::string& line) {
    size_t end = line.find(']', 1);
    if (end == std::string::npos)
        return line.substr(1);
    return line.substr(1, end - 1);
}

} // namespace

Ini::Ini() : cursor(values.end()) {}

Ini::~Ini() {
    clear();
}

void Ini::readPair(const std::string& line) {
    if (line.size() < 2)
        return;
    size_t equals = line.find('=', 1);
    if (equals == std::string::npos || equals > MAX_KEY_LENGTH)
        return;
    values[line.substr(0, equals)] = line.substr(equals + 1);
}

bool Ini::open(const std::string& path, const std::string& section) {
    // A folder opens as an empty stream on Linux; it is no INI file and must not empty the map.
    if (!IO::isRegularFile(path))
        return false;
    std::ifstream file(path);
    if (!file.is_open())
        return false;
    clear();
    bool inside = false;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == ';')
            continue;
        bool header = !line.empty() && line[0] == '[';
        if (!inside) {
            inside = header && sectionName(line) == section;
            continue;
        }
        // Only the first occurrence of the section is read.
        if (header)
            break;
        readPair(line);
    }
    return true;
}

bool Ini::save(const std::string& path, const std::string& section) {
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return false;
    file << '[' << section << "]\n";
    for (const auto& entry : values)
        file << entry.first << '=' << entry.second << '\n';
    file.close();
    return !file.fail();
}

void Ini::clear() {
    values.clear();
    cursor = values.end();
}

void Ini::get(const std::string& key, std::string& value) {
    value = values[key];
}

std::string Ini::get(const std::string& key) {
    return values[key];
}

void Ini::set(const std::string& key, const std::string& value) {
    values[key] = value;
}

bool Ini::getFirst(std::string& key, std::string& value) {
    cursor = values.begin();
    if (cursor == values.end())
        return false;
    key = cursor->first;
    value = cursor->second;
    return true;
}

bool Ini::getNext(std::string& key, std::string& value) {
    if (cursor == values.end())
        return false;
    ++cursor;
    if (cursor == values.end())
        return false;
    key = cursor->first;
    value = cursor->second;
    return true;
}

} // namespace Utils
} // namespace Engine
