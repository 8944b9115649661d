// What the high-score reader and writer do with a "highscores.txt" that is no
// file they can use: they report the failure, leave the records they were given
// alone, never wait on a FIFO, never read a device or a huge file whole, and
// never write anywhere but to a regular file.

#include "game/state/HighscoreFile.h"

#include "support/HighscoreTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

using Game::Level;
using Game::State::HighscoreFile;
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

// Lowers the largest file this process may write for as long as it lives, with
// the signal that a write beyond it sends ignored, so that the write fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }

private:
    struct rlimit saved {};
    void (*previous)(int) = SIG_DFL;
};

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

// A FIFO would block the open, a device never ends, a 64 GB sparse file took
// all memory and aborted: each is refused at once.
TEST(HighscoreFileUnopenable, ReadRefusesHostileFiles) {
    for (const TestSupport::HostileFile& hostile : TestSupport::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        TestSupport::TempDir dir;
        const std::string path = dir.file("highscores.txt");
        hostile.make(path);
        std::vector<Level::Stats> records = keptRecords();
        EXPECT_FALSE(HighscoreFile::read(path, records));
        expectKept(records);
    }
}

TEST(HighscoreFileUnopenable, ReadTakesFilesUpToItsBound) {
    const std::string record = "\nAda 1 2 3 4 5 ";
    const struct {
        const char* name;
        uint64_t size;
        bool read;
    } cases[] = {
        {"at the bound", HighscoreFile::MAX_FILE_BYTES, true},
        {"one byte beyond", HighscoreFile::MAX_FILE_BYTES + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        // Blank lines first: they are no records.
        dir.write("highscores.txt", std::string(c.size - record.size(), '\n') + record);
        std::vector<Level::Stats> records = keptRecords();
        EXPECT_EQ(c.read, HighscoreFile::read(dir.file("highscores.txt"), records));
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.read ? "Ada" : "Kept", records[0].playerName);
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
// as a full disk would) is reported too.
TEST(HighscoreFileUnopenable, AppendReportsAFailedWrite) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("highscores.txt");
    dir.write("highscores.txt", "\nAda 1 2 3 4 5 ");
    {
        FileSizeLimit limit(16);
        EXPECT_FALSE(HighscoreFile::append(path, makeRecord("Bob", 1, 2, 3, 4, 5.0f)));
    }
    EXPECT_TRUE(HighscoreFile::append(path, makeRecord("Bob", 1, 2, 3, 4, 5.0f)));
}
