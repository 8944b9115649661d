// What the high-score reader does with a "highscores.txt" that is no file it
// can read: it reports the failure and leaves the records it was given alone.

#include "game/state/HighscoreFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using Game::Level;
using Game::State::HighscoreFile;

TEST(HighscoreFileUnopenable, ReadFailsAndKeepsTheRecords) {
    TestSupport::TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("folder").c_str(), 0755));
    dir.write("folder/inside", "Bob 20 3 15 1 95.3 ");
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        // Opened as a stream it would read as an empty file, without a word.
        {"a folder", dir.file("folder")},
        {"a link to itself", dir.file("loop")},
        {"a missing file", dir.file("missing.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Level::Stats> records(1);
        records[0].playerName = "Ada";
        EXPECT_FALSE(HighscoreFile::read(c.path, records));
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("Ada", records[0].playerName);
    }
}
