// What the high-score reader and writer do with a "highscores.txt" that is no
// file they can use: they report the failure, leave the records they were given
// alone, never wait on a FIFO, never read a device or a huge file whole, and
// never write anywhere but to a regular file.

#include "game/state/HighscoreFile.h"

#include "support/HighscoreTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using Game::Level;
using Game::State::HighscoreFile;
using TestSupport::FileSizeLimit;
using TestSupport::makeRecord;

namespace {

// The record the reader was given before it failed.
std::vector<Level::Stats> keptRecords() {
    return {makeRecord("Kept", 1, 2, 3, 4, 5.0f)};
}

void expectKept(const std::vector<Level::Stats>& records) {
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("Kept", records[0].playerName);
}

// The last bytes of a file, read where they lie: the file may be 64 GB.
std::string tailOf(const std::string& path, size_t length) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return "";
    struct stat info {};
    fstat(fd, &info);
    std::string text(length, '\0');
    ssize_t got = pread(fd, &text[0], length, info.st_size - static_cast<off_t>(length));
    close(fd);
    return got == static_cast<ssize_t>(length) ? text : "";
}

} // namespace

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
        std::vector<Level::Stats> records = keptRecords();
        EXPECT_FALSE(HighscoreFile::read(c.path, records));
        expectKept(records);
    }
}

// A FIFO would block the open, a device never ends: each is refused at once.
// A 64 GB sparse file took all memory and aborted: only its last 16 MiB are
// read now, zeros without a line, so no record.
TEST(HighscoreFileUnopenable, ReadRefusesHostileFiles) {
    for (const TestSupport::HostileFile& hostile : TestSupport::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        TestSupport::TempDir dir;
        const std::string path = dir.file("highscores.txt");
        hostile.make(path);
        const bool regular = std::string(hostile.name) == "64 GB sparse file";
        std::vector<Level::Stats> records = keptRecords();
        const long peakBefore = TestSupport::peakMiB();
        const TestSupport::IoCount io = TestSupport::ioOf([&] { EXPECT_EQ(regular, HighscoreFile::read(path, records)); });
        // The sparse file's last 16 MiB, nothing of the others: a FIFO's open
        // would hang here, a device read on.
        EXPECT_LE(io.bytesRead, (regular ? 16u << 20 : 0u) + (64u << 10)) << io;
        EXPECT_LT(TestSupport::peakMiB() - peakBefore, 64);
        if (regular)
            EXPECT_TRUE(records.empty());
        else
            expectKept(records);
    }
}

// Of a file beyond the bound the newest whole lines that fit are read, with a
// warning when a record was left out; a line cut by the bound is dropped,
// never read as a record.
TEST(HighscoreFileUnopenable, ReadOfALongFileTakesItsNewestWholeLines) {
    const std::string first = "\nAda 1 2 3 4 5 ";
    const std::string last = "\nBob 6 7 8 9 10 ";
    const struct {
        const char* name;
        uint64_t size;
        bool firstRead;
        bool warned;
    } cases[] = {
        {"at the bound", HighscoreFile::MAX_FILE_BYTES, true, false},
        {"one byte beyond: only the line feed before the first record is left out", HighscoreFile::MAX_FILE_BYTES + 1,
         true, false},
        {"two bytes beyond: the first record's line is cut and dropped", HighscoreFile::MAX_FILE_BYTES + 2, false,
         true},
        {"far beyond", 3 * HighscoreFile::MAX_FILE_BYTES, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        // One long line between, of no record.
        const size_t between = c.size - first.size() - last.size();
        dir.write("highscores.txt", first + "\n" + std::string(between - 1, 'x') + last);
        std::vector<Level::Stats> records = keptRecords();
        TestSupport::LogCapture log;
        EXPECT_TRUE(HighscoreFile::read(dir.file("highscores.txt"), records));
        ASSERT_EQ(c.firstRead ? 2u : 1u, records.size());
        EXPECT_EQ(c.firstRead ? "Ada" : "Bob", records[0].playerName);
        EXPECT_EQ("Bob", records.back().playerName);
        EXPECT_EQ(10u, records.back().cpuTime);
        EXPECT_EQ(c.warned, log.contains("WARN: Highscores file is longer than 16777216 bytes")) << log.text();
    }
}

// Only a regular file takes a record: a FIFO is refused without waiting for a
// reader, and a device link is not written to; a sparse file is regular and
// takes the record at its end.
TEST(HighscoreFileUnopenable, AppendWritesToRegularFilesOnly) {
    const Level::Stats record = makeRecord("Ada", 1, 2, 3, 4, 5.0f);
    const std::string text = HighscoreFile::format(record);
    for (const TestSupport::HostileFile& hostile : TestSupport::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        TestSupport::TempDir dir;
        const std::string path = dir.file("highscores.txt");
        hostile.make(path);
        struct stat before {};
        ASSERT_EQ(0, stat(path.c_str(), &before));
        const bool regular = S_ISREG(before.st_mode);

        EXPECT_EQ(regular, HighscoreFile::append(path, record));
        struct stat after {};
        ASSERT_EQ(0, stat(path.c_str(), &after));
        EXPECT_EQ(before.st_mode, after.st_mode);
        if (regular) {
            EXPECT_EQ(before.st_size + static_cast<off_t>(text.size()), after.st_size);
            EXPECT_EQ(text, tailOf(path, text.size()));
        }
    }
}

// A write that fails in a regular file (here the process's file size limit,
// as a full disk would) is reported, and no part of the record stays behind:
// a part read back as a record, so the next save showed the game twice.
TEST(HighscoreFileUnopenable, AFailedAppendLeavesTheFileAsItWas) {
    const std::string old = "\nAda 1 2 3 4 5 ";
    const Level::Stats record = makeRecord("NEWPLAYER", 42, 3, 17, 2, 12.5f);
    const size_t length = HighscoreFile::format(record).size();
    for (size_t room : {size_t(0), size_t(1), size_t(12), length - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(length) + " bytes");
        TestSupport::TempDir dir;
        const std::string path = dir.file("highscores.txt");
        dir.write("highscores.txt", old);
        {
            FileSizeLimit limit(old.size() + room);
            EXPECT_FALSE(HighscoreFile::append(path, record));
        }
        EXPECT_EQ(old, TestSupport::readFile(path));
        EXPECT_EQ(TestSupport::entriesOf(dir.path()), std::vector<std::string>{"highscores.txt"});
        ASSERT_TRUE(HighscoreFile::append(path, record));
        std::vector<Level::Stats> records;
        ASSERT_TRUE(HighscoreFile::read(path, records));
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ("NEWPLAYER", records[1].playerName);
    }
}

// A new file takes the user's umask, as the C library's open gives it.
TEST(HighscoreFileUnopenable, ANewFileTakesTheUmask) {
    for (mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TestSupport::Umask umask(mask);
        TestSupport::TempDir dir;
        ASSERT_TRUE(HighscoreFile::append(dir.file("highscores.txt"), makeRecord("Ada", 1, 2, 3, 4, 5.0f)));
        EXPECT_EQ(int(0666 & ~mask), TestSupport::modeOf(dir.file("highscores.txt")));
    }
}
