#include "engine/utils/Ini.h"

#include "engine/io/filesystem.h"

#include <new>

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

void readPair(const std::string& line, std::map<std::string, std::string>& values) {
    if (line.size() < 2)
        return;
    size_t equals = line.find('=', 1);
    if (equals == std::string::npos || equals > MAX_KEY_LENGTH)
        return;
    values[line.substr(0, equals)] = line.substr(equals + 1);
}

} // namespace

Ini::Ini() : cursor(values.end()) {}

Ini::~Ini() {
    clear();
}

bool Ini::open(const std::string& path, const std::string& section) {
    // A FIFO, a device or a folder is no INI file and must not empty the map.
    std::string text;
    if (IO::readRegularFile(path, text, MAX_FILE_BYTES) != IO::ReadStatus::Ok)
        return false;
    // Read into a map of its own, so that running out of memory half-way leaves
    // the map as it was.
    std::map<std::string, std::string> read;
    try {
        bool inside = false;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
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
            readPair(line, read);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    values.swap(read);
    cursor = values.end();
    return true;
}

bool Ini::save(const std::string& path, const std::string& section) {
    std::string text = "[" + section + "]\n";
    for (const auto& entry : values)
        text += entry.first + "=" + entry.second + "\n";
    return IO::writeRegularFile(path, text.data(), text.size(), false);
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
