/*
 * Tests the high-score screen and its static helpers. `getScore`, `formatCell`, `sortEntries` and
 * `getAccuracy` are checked on single records. A screen constructed without a game reads
 * `FILE_PATH` and shows the table in mode 0. A screen constructed with a finished game starts in
 * mode 1 (name entry) with no entries loaded. `saveHighscore` appends the game under the cleaned
 * contents of the static name buffer, then shows the table newest first; `abort` shows the file
 * without saving. The name buffer is shared by every screen, so the fixture resets it before each
 * test.
 */
#include "game/state/Highscores.h"

#include "game/state/HighscoreFile.h"
#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"
#include "support/HighscoreTestSupport.h"
#include "support/SaveTestSupport.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using Game::Level;
using Game::State::HighscoreFile;
using Game::State::Highscores;

namespace {

using TestSupport::makeRecord;

// Player names in order, so a sort or load result can be compared as one vector.
std::vector<std::string> names(const std::vector<Level::Stats>& records) {
    std::vector<std::string> out;
    for (const Level::Stats& r : records)
        out.push_back(r.playerName);
    return out;
}

// `formatCell` writes zero-terminated text cut to the given size, so 288 bytes leave room for any
// cell these tests produce.
std::string cell(const Level::Stats& stats, Highscores::Column column) {
    char text[288];
    Highscores::formatCell(stats, column, text, sizeof(text));
    return text;
}

// The score as the game always computed it, in 32-bit arithmetic.
int32_t score32(const Level::Stats& s) {
    // Example: the table game (fixed 15, introduced 1, stashed 3, CPU 95.3) gives 1500 - 1000 - 60
    // = 440 in integers, then 440 - 1906 + 300 = -1166 in float, truncated toward zero. The
    // integer part overflows for large counts, so this is used only on realistic ranges.
    int32_t counted = 100 * static_cast<int32_t>(s.bugsFixed) - 1000 * static_cast<int32_t>(s.bugsIntroduced) -
                      20 * static_cast<int32_t>(s.stashedChanges);
    return static_cast<int32_t>(static_cast<float>(counted) - 20 * s.cpuTime +
                                static_cast<float>(20 * s.bugsFixed));
}

// The screen reads and writes "highscores.txt" in the working folder, so each
// test runs in a fresh one.
class HighscoresScreen : public ::testing::Test {
protected:
    // The name buffer is static and outlives each screen, so every test starts from the default
    // "Name". 256 is the bound every test here uses when writing to it.
    void SetUp() override { std::snprintf(Highscores::getNameBuffer(), 256, "%s", "Name"); }

    // Appends through `HighscoreFile`, so the file holds exactly the text a save would produce.
    void writeFile(const std::vector<Level::Stats>& records) {
        for (const Level::Stats& r : records)
            ASSERT_TRUE(HighscoreFile::append(Highscores::FILE_PATH, r));
    }

    // Fresh working folder for the test's lifetime; the screen's reads and writes of `FILE_PATH`
    // land here.
    RulesTestSupport::DataFreeWorkingDir folder;
};

} // namespace

// For the no-shot case, 0 - 20 × 12.34 = -246.8, truncated to -246. A clean game with 10 fixed
// gives 1000 + 200 = 1200. The 8 fixed against 1 introduced give 800 - 1000 + 160 = -40.
TEST(HighscoresTable, ScoreOfTheExampleGames) {
    struct Case {
        const char* name;
        Level::Stats stats;
        int32_t score;
    } cases[] = {
        {"the table example", makeRecord("Name", 20, 3, 15, 1, 95.3f), -1166},
        {"no shot, only CPU time, truncated toward zero", makeRecord("Zero", 0, 0, 0, 0, 12.34f), -246},
        {"a clean game", makeRecord("a", 10, 0, 10, 0, 0.0f), 1200},
        {"one bug introduced outweighs eight fixed", makeRecord("a", 9, 0, 8, 1, 0.0f), -40},
        {"nothing at all", makeRecord("a", 0, 0, 0, 0, 0.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.score, Highscores::getScore(c.stats));
    }
}

// Shots fired is set to fixed plus introduced. Every combination must match the 32-bit formula
// exactly, so clamping must never change a score in this range.
TEST(HighscoresTable, ScoreOfRealisticGamesIsTheOldThirtyTwoBitOne) {
    for (uint32_t fixed = 0; fixed <= 200; fixed += 7)
        for (uint32_t introduced = 0; introduced <= 20; introduced += 3)
            for (uint32_t stashed = 0; stashed <= 300; stashed += 37)
                for (float cpu : {0.0f, 0.016f, 3.3f, 95.3f, 287.45f, 1234.5f}) {
                    Level::Stats s = makeRecord("a", fixed + introduced, stashed, fixed, introduced, cpu);
                    ASSERT_EQ(score32(s), Highscores::getScore(s))
                        << fixed << " " << introduced << " " << stashed << " " << cpu;
                }
}

// 17895698 bugs fixed count 120 each (100 plus 20), giving 2147483760. That is 113 past the
// largest `int32_t`, so the score is clamped to the maximum. A NaN CPU time gives 0.
TEST(HighscoresTable, ScoreOfRecordsEditedByHandIsClamped) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* name;
        Level::Stats stats;
        int32_t score;
    } cases[] = {
        {"bugs fixed beyond 32 bits", makeRecord("a", 0, 0, 4294967295u, 0, 0.0f), max},
        {"bugs fixed just past the top", makeRecord("a", 0, 0, 17895698u, 0, 0.0f), max},
        {"bugs introduced beyond 32 bits", makeRecord("a", 0, 0, 0, 2147483647u, 0.0f), min},
        {"stashed changes beyond 32 bits", makeRecord("a", 0, 4294967295u, 0, 0, 0.0f), min},
        {"huge CPU time", makeRecord("a", 0, 0, 0, 0, std::numeric_limits<float>::max()), min},
        {"negative huge CPU time", makeRecord("a", 0, 0, 0, 0, -std::numeric_limits<float>::max()), max},
        {"not a number", makeRecord("a", 0, 0, 0, 0, std::nanf("")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.score, Highscores::getScore(c.stats));
    }
}

// Accuracy here is bugs fixed over shots fired: 15 of 20 shows as 75.00%. The CPU time is shown
// with two decimals and a trailing "s".
TEST(HighscoresTable, CellsOfOneRow) {
    Level::Stats game = makeRecord("Name", 20, 3, 15, 1, 95.3f);
    Level::Stats noShot = makeRecord("Zero", 0, 0, 0, 0, 12.34f);
    struct Case {
        const char* name;
        const Level::Stats& stats;
        Highscores::Column column;
        const char* text;
    } cases[] = {
        {"name", game, Highscores::NAME, "Name"},
        {"score", game, Highscores::SCORE, "-1166"},
        {"accuracy counts bugs fixed only", game, Highscores::ACCURACY, "75.00%"},
        {"bugs fixed", game, Highscores::BUGS_FIXED, "15"},
        {"bugs introduced", game, Highscores::BUGS_INTRODUCED, "1"},
        {"stashed changes", game, Highscores::STASHED_CHANGES, "3"},
        {"CPU time", game, Highscores::CPU_TIME, "95.30s"},
        {"no shot fired", noShot, Highscores::ACCURACY, "Zero"},
        {"score of no shot", noShot, Highscores::SCORE, "-246"},
        {"CPU time rounded", noShot, Highscores::CPU_TIME, "12.34s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, cell(c.stats, c.column));
    }
}

// A four-byte buffer holds three characters and the terminating zero.
TEST(HighscoresTable, CellTextIsCutToItsBuffer) {
    char text[4];
    Highscores::formatCell(makeRecord("Longname", 0, 0, 0, 0, 0.0f), Highscores::NAME, text, sizeof(text));
    EXPECT_STREQ("Lon", text);
}

// Score, accuracy and bugs fixed sort from high to low. Bugs introduced, stashed changes and CPU
// time sort from low to high, and names alphabetically.
TEST(HighscoresTable, SixSortOrders) {
    // Each column puts the five records in a different order.
    std::vector<Level::Stats> records = {
        makeRecord("A", 10, 4, 5, 1, 30.0f),  // score -1080, accuracy 50
        makeRecord("B", 20, 1, 20, 2, 10.0f), // score 180, accuracy 100
        makeRecord("C", 0, 0, 0, 0, 20.0f),   // score -400, no shot
        makeRecord("D", 20, 3, 6, 3, 50.0f),  // score -3340, accuracy 30
        makeRecord("E", 10, 2, 2, 4, 40.0f),  // score -4600, accuracy 20
    };
    struct Case {
        Highscores::Column column;
        std::vector<std::string> order;
    } cases[] = {
        {Highscores::SCORE, {"B", "C", "A", "D", "E"}},
        {Highscores::ACCURACY, {"B", "A", "D", "E", "C"}},
        {Highscores::BUGS_FIXED, {"B", "D", "A", "E", "C"}},
        {Highscores::BUGS_INTRODUCED, {"C", "A", "B", "D", "E"}},
        {Highscores::STASHED_CHANGES, {"C", "B", "E", "D", "A"}},
        {Highscores::CPU_TIME, {"B", "C", "A", "E", "D"}},
        {Highscores::NAME, {"A", "B", "C", "D", "E"}},
    };
    for (const Case& c : cases) {
        // The trace shows the column's numeric value.
        SCOPED_TRACE(c.column);
        // Each case sorts a fresh copy, so every order starts from the same input.
        std::vector<Level::Stats> sorted = records;
        Highscores::sortEntries(sorted, c.column);
        EXPECT_EQ(c.order, names(sorted));
    }
}

// "good" has 1 of 2 (50%) and "poor" 1 of 100 (1%). "none" fired nothing and "missed" fixed
// nothing, so both score zero accuracy and sort last; their order between themselves is not
// checked.
TEST(HighscoresTable, NoShotSortsAfterEveryRecordWithABugFixed) {
    std::vector<Level::Stats> records = {
        makeRecord("none", 0, 0, 0, 0, 1.0f),
        makeRecord("missed", 5, 0, 0, 0, 1.0f),
        makeRecord("poor", 100, 0, 1, 0, 1.0f),
        makeRecord("good", 2, 0, 1, 0, 1.0f),
    };
    Highscores::sortEntries(records, Highscores::ACCURACY);
    EXPECT_EQ("good", records[0].playerName);
    EXPECT_EQ("poor", records[1].playerName);
    EXPECT_EQ(0.0f, Highscores::getAccuracy(records[2]));
    EXPECT_EQ(0.0f, Highscores::getAccuracy(records[3]));
}

// With no file, the table opens in mode 0 with no entries, and the failed open is logged as a
// warning.
TEST_F(HighscoresScreen, MissingFileGivesAnEmptyTableAndOneWarning) {
    TestSupport::LogCapture log;
    Highscores screen;
    EXPECT_EQ(0, screen.getScreenMode());
    EXPECT_TRUE(screen.getEntries().empty());
    EXPECT_TRUE(log.contains("WARN: Could not open highscores file"));
}

// Records are written oldest first, yet entries come back newest first: r11 leads and r2 sits at
// row `MAX_ROWS` - 1. All twelve are kept, not just the rows shown.
TEST_F(HighscoresScreen, TwelveRecordsNewestFirstAndTheTenLeastCpuTimesOfAll) {
    std::vector<Level::Stats> records;
    // Record i has the CPU time 12 - i: the oldest took the most.
    for (int i = 0; i < 12; ++i)
        records.push_back(makeRecord("r" + std::to_string(i), 1, 0, 1, 0, static_cast<float>(12 - i)));
    writeFile(records);

    Highscores screen;
    ASSERT_EQ(12u, screen.getEntries().size());
    EXPECT_EQ("r11", screen.getEntries()[0].playerName);
    EXPECT_EQ("r2", screen.getEntries()[Highscores::MAX_ROWS - 1].playerName);

    // Sorting takes in the records beyond the shown ten too.
    std::vector<Level::Stats> byCpu = screen.getEntries();
    // The CPU times are 1 to 12, so the tenth smallest is 10 only if sorting covers all twelve
    // entries.
    Highscores::sortEntries(byCpu, Highscores::CPU_TIME);
    EXPECT_EQ(1.0f, byCpu[0].cpuTime);
    EXPECT_EQ(10.0f, byCpu[Highscores::MAX_ROWS - 1].cpuTime);
}

// The game's own player name is not used; the saved name comes from the name buffer, with its
// blank turned into an underscore.
TEST_F(HighscoresScreen, SaveAppendsTheCleanedNameAndShowsTheNewRecordFirst) {
    writeFile({makeRecord("Old", 1, 0, 1, 0, 2.0f)});
    std::snprintf(Highscores::getNameBuffer(), 256, "%s", "John Doe");
    Highscores screen(makeRecord("ignored", 20, 3, 15, 1, 95.3f));
    EXPECT_EQ(1, screen.getScreenMode());
    EXPECT_TRUE(screen.getEntries().empty());

    // After the save, the entries are read back from the file, so both the old record and the new
    // one appear, newest first.
    EXPECT_TRUE(screen.saveHighscore(Highscores::FILE_PATH));
    EXPECT_EQ(0, screen.getScreenMode());
    EXPECT_EQ("\nOld 1 0 1 0 2 \nJohn_Doe 20 3 15 1 95.3 ", TestSupport::readFile(Highscores::FILE_PATH));
    ASSERT_EQ(2u, screen.getEntries().size());
    EXPECT_EQ("John_Doe", screen.getEntries()[0].playerName);
    // The cleaned name is offered the next time.
    EXPECT_STREQ("John_Doe", Highscores::getNameBuffer());
}

// No file exists before this save, and the name comes from the buffer's default "Name" set by
// `SetUp`, not from the record.
TEST_F(HighscoresScreen, FirstSaveCreatesTheFile) {
    Highscores screen(makeRecord("", 2, 0, 1, 0, 3.5f));
    EXPECT_TRUE(screen.saveHighscore(Highscores::FILE_PATH));
    EXPECT_EQ("\nName 2 0 1 0 3.5 ", TestSupport::readFile(Highscores::FILE_PATH));
}

// An empty name buffer is saved as "_", and the cleaned name is written back into the buffer.
TEST_F(HighscoresScreen, EmptyNameIsSavedAsUnderscoreAndShown) {
    Highscores::getNameBuffer()[0] = '\0';
    Highscores screen(makeRecord("", 4, 0, 2, 0, 1.5f));
    EXPECT_TRUE(screen.saveHighscore(Highscores::FILE_PATH));
    EXPECT_EQ("\n_ 4 0 2 0 1.5 ", TestSupport::readFile(Highscores::FILE_PATH));
    ASSERT_EQ(1u, screen.getEntries().size());
    EXPECT_EQ("_", screen.getEntries()[0].playerName);
    EXPECT_STREQ("_", Highscores::getNameBuffer());
}

TEST_F(HighscoresScreen, TwoByteLetterIsSavedAsTwoUnderscores) {
    std::snprintf(Highscores::getNameBuffer(), 256, "%s", "\xC5\x81");
    Highscores screen(makeRecord("", 1, 0, 0, 1, 0.25f));
    EXPECT_TRUE(screen.saveHighscore(Highscores::FILE_PATH));
    EXPECT_EQ("\n__ 1 0 0 1 0.25 ", TestSupport::readFile(Highscores::FILE_PATH));
}

// Both a folder that cannot be opened and a device that fails the write return false, keep the
// screen in name entry, and log the same warning.
TEST_F(HighscoresScreen, FailedWriteStaysInTheNameEntry) {
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"cannot open", folder.dir().path()},
        {"cannot write", "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::LogCapture log;
        Highscores screen(makeRecord("", 1, 0, 1, 0, 1.0f));
        EXPECT_FALSE(screen.saveHighscore(c.path));
        EXPECT_EQ(1, screen.getScreenMode());
        EXPECT_TRUE(log.contains("WARN: Could not open highscores file"));
    }
}

// A file just over its bound (some 580,000 games) is no longer left unread for
// good while saves go on appending: the table shows its newest records, with a
// warning, and a save shows the saved game first.
TEST_F(HighscoresScreen, AFileBeyondItsBoundShowsItsNewestRecordsAndASaveFirst) {
    // Records are added until the text is just over `MAX_FILE_BYTES`. `count` ends as the number
    // of records, so the newest is Player(`count` - 1).
    std::string text;
    int count = 0;
    while (text.size() <= HighscoreFile::MAX_FILE_BYTES)
        text += HighscoreFile::format(makeRecord("Player" + std::to_string(count++), 20, 3, 15, 1, 95.3f));
    folder.dir().write(Highscores::FILE_PATH, text);

    TestSupport::LogCapture log;
    Highscores table;
    ASSERT_GE(table.getEntries().size(), Highscores::MAX_ROWS);
    for (size_t row = 0; row < Highscores::MAX_ROWS; ++row)
        EXPECT_EQ("Player" + std::to_string(count - 1 - static_cast<int>(row)), table.getEntries()[row].playerName);
    // The log is cut to its first 1000 characters, since the message on failure could be very
    // long.
    EXPECT_TRUE(log.contains("WARN: Highscores file is longer than 16777216 bytes")) << log.text().substr(0, 1000);
    EXPECT_FALSE(log.contains("Could not open highscores file"));

    std::snprintf(Highscores::getNameBuffer(), 256, "%s", "Saved");
    Highscores entry(makeRecord("", 1, 0, 1, 0, 1.0f));
    ASSERT_TRUE(entry.saveHighscore(Highscores::FILE_PATH));
    ASSERT_GE(entry.getEntries().size(), 2u);
    EXPECT_EQ("Saved", entry.getEntries()[0].playerName);
    // The saved game leads the table, followed by the file's previous newest record.
    EXPECT_EQ("Player" + std::to_string(count - 1), entry.getEntries()[1].playerName);
}

// A save that fails part-way (a full disk, made by a file size limit) leaves
// the file as it was: the screen stays in the name entry, and the save that
// works then shows the game once.
TEST_F(HighscoresScreen, AFailedSaveLeavesNoPartOfTheGameBehind) {
    writeFile({makeRecord("Old", 1, 0, 1, 0, 2.0f)});
    const std::string old = TestSupport::readFile(Highscores::FILE_PATH);
    std::snprintf(Highscores::getNameBuffer(), 256, "%s", "NEWPLAYER");
    Highscores screen(makeRecord("", 42, 3, 17, 2, 12.5f));
    {
        // The limit leaves room for only 12 bytes of the new line. It lifts again when the block
        // ends, so the second save can succeed.
        TestSupport::FileSizeLimit limit(old.size() + 12);
        EXPECT_FALSE(screen.saveHighscore(Highscores::FILE_PATH));
    }
    EXPECT_EQ(1, screen.getScreenMode());
    EXPECT_EQ(old, TestSupport::readFile(Highscores::FILE_PATH));
    ASSERT_TRUE(screen.saveHighscore(Highscores::FILE_PATH));
    // The game appears once, ahead of the old record; no part of the failed attempt remains.
    EXPECT_EQ((std::vector<std::string>{"NEWPLAYER", "Old"}), names(screen.getEntries()));
}

// `abort` leaves name entry for the table without writing the finished game to the file.
TEST_F(HighscoresScreen, AbortShowsTheFileWithoutTheFinishedGame) {
    writeFile({makeRecord("Old", 1, 0, 1, 0, 2.0f)});
    Highscores screen(makeRecord("", 20, 3, 15, 1, 95.3f));
    screen.abort(Highscores::FILE_PATH);
    EXPECT_EQ(0, screen.getScreenMode());
    EXPECT_EQ(std::vector<std::string>{"Old"}, names(screen.getEntries()));
    EXPECT_EQ("\nOld 1 0 1 0 2 ", TestSupport::readFile(Highscores::FILE_PATH));
}

TEST_F(HighscoresScreen, WithoutAStartedGuiNoFrameIsOpenedOrRendered) {
    TestSupport::LogCapture log;
    Highscores screen;
    // With no GUI started, the constructor logs this failure, and every later call must run
    // without a GUI context.
    EXPECT_TRUE(log.contains("FAIL: Could not initialize ImGui"));
    // Any GUI call would need a context, and there is none left to use.
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(screen.update(0.016f));
    screen.print(0.0f);
    EXPECT_EQ(nullptr, ImGui::GetCurrentContext());
}
