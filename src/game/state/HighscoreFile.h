#pragma once
// Reads and appends the records of the high-score file: plain text, each record
// a line feed and then the name and five numbers, every one followed by a blank.

#include "game/Level.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Game {
namespace State {

class HighscoreFile {
public:
    // A record line holds the name and five numbers; any other line is skipped.
    static constexpr uint32_t RECORD_ELEMENTS = 6;
    // What a name is saved as when nothing storable was typed.
    static constexpr const char* EMPTY_NAME = "_";
    // Of a longer file only the newest lines that fit are read: a game adds some
    // 40 bytes, so this holds some 400,000 games, and every record read costs a
    // log line and a table entry.
    static constexpr uint64_t MAX_FILE_BYTES = 16 * 1024 * 1024;

    // Fills records with the file's records, oldest first; of a file longer than
    // MAX_FILE_BYTES, those of its last whole lines that fit (with a WARN line).
    // False when the file cannot be read: anything but a regular file, a read
    // error or no memory; records are then left as they were.
    static bool read(const std::string& path, std::vector<Level::Stats>& records);
    // Appends the record under its playerName, which must already be clean, to a
    // regular file, creating it when missing. False when the file is anything
    // else (the open never waits on a FIFO) or could not be written or closed;
    // a failed write leaves no part of the record behind.
    static bool append(const std::string& path, const Level::Stats& record);

    // The text that append writes for the record.
    static std::string format(const Level::Stats& record);
    // Every record of a file's text, oldest first.
    static std::vector<Level::Stats> parse(const std::string& text);
    // The name with every blank, control byte and byte of a non-ASCII letter
    // replaced by '_', so that it stays one element of its line; an empty name
    // becomes EMPTY_NAME, since a line without its name could not be read back.
    static std::string cleanName(const std::string& name);

private:
    static bool parseLine(const std::string& line, Level::Stats& record);
};

} // namespace State
} // namespace Game
