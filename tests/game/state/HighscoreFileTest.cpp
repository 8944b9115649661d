/*
 * Tests the text form of high-score records. `format` writes a record as a line feed, six
 * blank-separated fields and a trailing blank. `parse` keeps only lines of exactly six elements.
 * `cleanName` turns any name into a single element. `append` and `read` carry records through a
 * file on disk: appended records come back in file order, equal field by field, and each failure
 * is reported by a false return.
 */
#include "game/state/HighscoreFile.h"

#include "support/TestSupport.h"
#include "support/HighscoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Game::Level;
using Game::State::HighscoreFile;

namespace {

using TestSupport::makeRecord;

// Compares all six fields. The CPU time is compared within a few units in the last place, because
// it passes through text of six significant digits.
void expectSameRecord(const Level::Stats& expected, const Level::Stats& actual) {
    EXPECT_EQ(expected.playerName, actual.playerName);
    EXPECT_EQ(expected.shotsFired, actual.shotsFired);
    EXPECT_EQ(expected.stashedChanges, actual.stashedChanges);
    EXPECT_EQ(expected.bugsFixed, actual.bugsFixed);
    EXPECT_EQ(expected.bugsIntroduced, actual.bugsIntroduced);
    EXPECT_FLOAT_EQ(expected.cpuTime, actual.cpuTime);
}

} // namespace

TEST(HighscoreFile, FormatsRecordAfterALineFeedWithTrailingBlank) {
    struct Case {
        const char* name;
        Level::Stats record;
        const char* expected;
    } cases[] = {
        {"game of the table example", makeRecord("Name", 20, 3, 15, 1, 95.3f), "\nName 20 3 15 1 95.3 "},
        {"zero CPU time", makeRecord("Zero", 0, 0, 0, 0, 0.0f), "\nZero 0 0 0 0 0 "},
        {"six significant digits", makeRecord("a", 1, 2, 3, 4, 123456.7f), "\na 1 2 3 4 123457 "},
        {"large time in scientific form", makeRecord("a", 1, 2, 3, 4, 1.5e6f), "\na 1 2 3 4 1.5e+06 "},
        {"small time in plain form", makeRecord("a", 1, 2, 3, 4, 0.0001f), "\na 1 2 3 4 0.0001 "},
        {"tiny time in scientific form", makeRecord("a", 1, 2, 3, 4, 0.00001f), "\na 1 2 3 4 1e-05 "},
        {"largest counts", makeRecord("a", 4294967295u, 0, 0, 0, 12.34f), "\na 4294967295 0 0 0 12.34 "},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case name, so one loop can cover every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, HighscoreFile::format(c.record));
    }
}

TEST(HighscoreFile, ParsesOnlyLinesOfSixElements) {
    // Lines split at each line feed, and elements at runs of blanks or tabs. The empty first line
    // before the leading line feed gives no record. The name-less line has five elements and the
    // Bob line seven, so both are dropped. Dee's trailing carriage return still reads as 3.5, and
    // Eve's last line counts without a final line feed.
    std::string text = "\nAda 20 3 15 1 95.3 "       // as written
                       "\n 4 0 2 0 1.5 "              // empty name: five elements
                       "\nBob 1 2 3 4 5 6 "           // seven elements
                       "\n\tCyd\t10  0 \t5 5 12.34"   // tabs and runs of blanks
                       "\nDee 2 0 1 0 3.5\r"          // a carriage return stays in the last number
                       "\nEve 6 1 2 3 4.25";          // no final line feed
    std::vector<Level::Stats> records = HighscoreFile::parse(text);
    std::vector<Level::Stats> expected = {
        makeRecord("Ada", 20, 3, 15, 1, 95.3f), makeRecord("Cyd", 10, 0, 5, 5, 12.34f),
        makeRecord("Dee", 2, 0, 1, 0, 3.5f), makeRecord("Eve", 6, 1, 2, 3, 4.25f),
    };
    // Asserted rather than expected, so the loop below never indexes past the parsed records.
    ASSERT_EQ(expected.size(), records.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].playerName);
        expectSameRecord(expected[i], records[i]);
    }
}

TEST(HighscoreFile, ReadsNumbersThatAreNoNumbersAsZero) {
    // Each field is read by its leading digits, or as zero when there are none: "abc" gives 0,
    // "7x" gives 7, and "nope" gives 0.0. A value past the signed 32-bit range, like 99999999999,
    // stops at 2147483647.
    std::vector<Level::Stats> records = HighscoreFile::parse("\nx abc 7x -3 99999999999 nope ");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0u, records[0].shotsFired);
    EXPECT_EQ(7u, records[0].stashedChanges);
    // Counts are stored as unsigned 32-bit, whatever the file says.
    EXPECT_EQ(static_cast<uint32_t>(-3), records[0].bugsFixed);
    EXPECT_EQ(2147483647u, records[0].bugsIntroduced);
    EXPECT_EQ(0.0f, records[0].cpuTime);
}

// Each byte from '!' through 0x7F is kept, and every other byte (blank, control or high) becomes
// one underscore. So a two-byte letter gives two underscores, an empty name gives "_", and reading
// ends at the first zero byte.
TEST(HighscoreFile, CleansNamesIntoOneStorableElement) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain name", "Ada", "Ada"},
        {"blank", "John Doe", "John_Doe"},
        {"two-byte letter", "\xC5\x81", "__"},
        {"control characters", "a\tb\nc\x01", "a_b_c_"},
        {"bytes at the edges of the kept range", std::string("!~\x7F"), std::string("!~\x7F")},
        {"high bytes", "\x80\xFF", "__"},
        {"empty name", "", "_"},
        {"only blanks", "  ", "__"},
        {"stops at a zero byte", std::string("ab\0cd", 5), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, HighscoreFile::cleanName(c.input));
    }
}

// Names are cleaned before writing, as a save would do, so that each record reads back as one
// six-element line.
TEST(HighscoreFile, AppendedRecordsReadBackInFileOrder) {
    TestSupport::TempDir dir;
    std::string path = dir.file("highscores.txt");
    std::vector<Level::Stats> written = {
        makeRecord("Ada", 20, 3, 15, 1, 95.3f),
        makeRecord(HighscoreFile::cleanName(""), 0, 0, 0, 0, 12.34f),
        makeRecord(HighscoreFile::cleanName("John Doe"), 7, 1, 2, 0, 0.5f),
        makeRecord(HighscoreFile::cleanName("\xC5\x81"), 1, 0, 1, 0, 3.0f),
    };
    for (const Level::Stats& r : written)
        ASSERT_TRUE(HighscoreFile::append(path, r));

    // The file is the `format` outputs concatenated in append order; the CPU time 3.0 is written
    // as "3".
    EXPECT_EQ("\nAda 20 3 15 1 95.3 \n_ 0 0 0 0 12.34 \nJohn_Doe 7 1 2 0 0.5 \n__ 1 0 1 0 3 ",
              TestSupport::readFile(path));
    std::vector<Level::Stats> read;
    ASSERT_TRUE(HighscoreFile::read(path, read));
    ASSERT_EQ(written.size(), read.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(written[i].playerName);
        expectSameRecord(written[i], read[i]);
    }
}

// `read` on a missing file returns false and must not clear or replace the records it was given.
TEST(HighscoreFile, MissingFileLeavesRecordsAsTheyWere) {
    TestSupport::TempDir dir;
    std::vector<Level::Stats> records = {makeRecord("Ada", 1, 2, 3, 4, 5.0f)};
    EXPECT_FALSE(HighscoreFile::read(dir.file("missing.txt"), records));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("Ada", records[0].playerName);
}

// In each case `append` must return false: a folder cannot be opened for writing, the missing
// parent folder is not created, and a write failure that shows only when the file is closed still
// counts as a failure.
TEST(HighscoreFile, AppendReportsFailuresOfOpenAndOfWrite) {
    TestSupport::TempDir dir;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"a folder cannot be opened", dir.path()},
        // It would take the record and fail only at the flush of the close.
        {"a full device is no regular file", "/dev/full"},
        {"a missing folder", dir.file("no/such/highscores.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HighscoreFile::append(c.path, makeRecord("Ada", 1, 2, 3, 4, 5.0f)));
    }
}
