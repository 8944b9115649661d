#include "game/state/HighscoreFile.h"

#include "engine/debug/Log.h"
#include "engine/io/filesystem.h"
#include "engine/utils/StringParser.h"

#include <locale>
#include <new>
#include <sstream>

namespace Game {
namespace State {

bool HighscoreFile::read(const std::string& path, std::vector<Level::Stats>& records) {
    // Binary: a line ends at a line feed alone, whatever wrote the file. One byte
    // more than the bound tells whether the first line read begins a line.
    std::string text;
    bool cut = false;
    if (Engine::IO::readRegularFileTail(path, text, MAX_FILE_BYTES + 1, cut) != Engine::IO::ReadStatus::Ok)
        return false;
    if (cut) {
        // Records are only ever appended: the newest are at the end, and the
        // line cut in the middle is dropped with everything before it.
        size_t lineFeed = text.find('\n');
        text.erase(0, lineFeed == std::string::npos ? text.size() : lineFeed + 1);
        LOG_WARN("Highscores file is longer than {} bytes: only its newest records are read, older ones are skipped",
                 MAX_FILE_BYTES);
    }
    try {
        std::vector<Level::Stats> parsed = parse(text);
        records.swap(parsed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool HighscoreFile::append(const std::string& path, const Level::Stats& record) {
    const std::string text = format(record);
    return Engine::IO::writeRegularFile(path, text.data(), text.size(), true);
}

std::string HighscoreFile::format(const Level::Stats& record) {
    std::ostringstream out;
    // The stream's default float form: at most six significant digits, no
    // trailing zeros, scientific only for very small or large values.
    out.imbue(std::locale::classic());
    out << '\n'
        << record.playerName << ' ' << record.shotsFired << ' ' << record.stashedChanges << ' ' << record.bugsFixed
        << ' ' << record.bugsIntroduced << ' ' << record.cpuTime << ' ';
    return out.str();
}

std::vector<Level::Stats> HighscoreFile::parse(const std::string& text) {
    std::vector<Level::Stats> records;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Level::Stats record;
        if (parseLine(text.substr(start, end - start), record))
            records.push_back(record);
        start = end + 1;
    }
    return records;
}

bool HighscoreFile::parseLine(const std::string& line, Level::Stats& record) {
    Engine::Utils::StringParser parser(line, Engine::Utils::DEFAULT_DELIMITER,
                                       Engine::Utils::StringParser::SKIP_EMPTY);
    if (parser.count() != RECORD_ELEMENTS)
        return false;
    record.playerName = parser[0];
    record.shotsFired = static_cast<uint32_t>(parser.toInt(1));
    record.stashedChanges = static_cast<uint32_t>(parser.toInt(2));
    record.bugsFixed = static_cast<uint32_t>(parser.toInt(3));
    record.bugsIntroduced = static_cast<uint32_t>(parser.toInt(4));
    record.cpuTime = parser.toFloat(5);
    return true;
}

std::string HighscoreFile::cleanName(const std::string& name) {
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        // Stop at a zero byte: the name comes from a C string buffer.
        if (c == '\0')
            break;
        unsigned char byte = static_cast<unsigned char>(c);
        clean += (byte <= 0x20 || byte >= 0x80) ? '_' : c;
    }
    return clean.empty() ? std::string(EMPTY_NAME) : clean;
}

} // namespace State
} // namespace Game
