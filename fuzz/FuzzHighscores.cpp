// Reads arbitrary text as a high-score file. Every record read must write and
// read back to itself once its numbers are in the form the file stores; the
// same text read from a file gives the same records, and a record appended to
// it reads back as the last one.

#include "game/state/HighscoreFile.h"

#include "scratch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Game::Level;
using Game::State::HighscoreFile;

namespace {

bool same(const Level::Stats& a, const Level::Stats& b) {
    bool sameTime = a.cpuTime == b.cpuTime || (std::isnan(a.cpuTime) && std::isnan(b.cpuTime));
    return a.playerName == b.playerName && a.shotsFired == b.shotsFired && a.stashedChanges == b.stashedChanges &&
           a.bugsFixed == b.bugsFixed && a.bugsIntroduced == b.bugsIntroduced && sameTime;
}

// One write and read of a record; exactly one record must come back.
Level::Stats again(const Level::Stats& record) {
    std::vector<Level::Stats> back = HighscoreFile::parse(HighscoreFile::format(record));
    if (back.size() != 1)
        abort();
    return back[0];
}

// The text as a file: read back as parsed, then one record more after an append.
void throughFile(const std::string& text, const std::vector<Level::Stats>& parsed) {
    static const std::string path = Fuzz::scratchFile("highscores.txt");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    std::vector<Level::Stats> read;
    if (!HighscoreFile::read(path, read) || read.size() != parsed.size())
        abort();
    for (size_t i = 0; i < read.size(); ++i)
        if (!same(read[i], parsed[i]))
            abort();
    Level::Stats added;
    added.playerName = "Fuzz";
    added.shotsFired = 7;
    if (!HighscoreFile::append(path, added) || !HighscoreFile::read(path, read))
        abort();
    if (read.size() != parsed.size() + 1 || !same(read.back(), added))
        abort();
    std::remove(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<Level::Stats> records = HighscoreFile::parse(text);
    throughFile(text, records);
    for (const Level::Stats& record : records) {
        // Hand-edited numbers settle after one round (clamped counts, rounded time).
        Level::Stats settled = again(again(record));
        if (!same(again(settled), settled))
            abort();
    }
    // A cleaned name always reads back as the one name of its record.
    Level::Stats named;
    named.playerName = HighscoreFile::cleanName(text.substr(0, 64));
    if (again(named).playerName != named.playerName)
        abort();
    return 0;
}
