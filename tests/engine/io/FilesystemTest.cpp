#include "engine/io/filesystem.h"

#include "support/KillTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using Engine::IO::ReadStatus;
using Engine::IO::WriteStatus;
using TestSupport::entriesOf;
using TestSupport::FileSizeLimit;
using TestSupport::modeOf;
using TestSupport::TempDir;

TEST(FilesystemTest, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir dir;
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("f" + std::to_string(index++));
        kind.make(path);
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        const TestSupport::IoCount before = TestSupport::threadIo();
        std::FILE* reading = Engine::IO::openRegularFile(path);
        EXPECT_EQ(reading != nullptr, regular);
        if (reading) {
            EXPECT_EQ(Engine::IO::fileSize(reading), int64_t(64) << 30);
            std::fclose(reading);
        }
        std::string text = "left over";
        EXPECT_EQ(Engine::IO::readRegularFile(path, text, 1 << 20),
                  regular ? ReadStatus::TooLarge : ReadStatus::Unopenable);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(Engine::IO::appendRegularFile(path, "x", 1), regular ? WriteStatus::Ok : WriteStatus::Unopenable);
        // Last, as it replaces a regular file.
        EXPECT_EQ(Engine::IO::replaceRegularFile(path, {{"y", 1}}), regular ? WriteStatus::Ok : WriteStatus::Unopenable);
        // Neither the sparse file's zeros nor a device are read; a FIFO's open would hang here.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
    }
}

TEST(FilesystemTest, ReadsWholeFilesUpToTheBound) {
    TempDir dir;
    dir.write("empty", "");
    dir.write("four", std::string("ab\0d", 4));
    struct Case {
        const char* name;
        std::string path;
        uint64_t bound;
        ReadStatus status;
        std::string text;
    } cases[] = {
        {"empty file", dir.file("empty"), 0, ReadStatus::Ok, ""},
        {"exactly the bound, zero byte kept", dir.file("four"), 4, ReadStatus::Ok, std::string("ab\0d", 4)},
        {"one byte over", dir.file("four"), 3, ReadStatus::TooLarge, ""},
        {"missing", dir.file("missing"), 10, ReadStatus::Unopenable, ""},
        {"size reported as 0 is read to its end", "/proc/self/status", 1 << 20, ReadStatus::Ok, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(Engine::IO::readRegularFile(c.path, text, c.bound), c.status);
        if (c.text == "?") {
            EXPECT_NE(text.find("Name:"), std::string::npos);
        } else {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST(FilesystemTest, AppendCreatesAndAppends) {
    TempDir dir;
    const std::string path = dir.file("log");
    for (const char* line : {"one\n", "two\n"})
        ASSERT_TRUE(Engine::IO::writeRegularFile(path, line, std::strlen(line), true));
    EXPECT_EQ(TestSupport::readFile(path), "one\ntwo\n");
}

TEST(FilesystemTest, ReplaceCreatesAndReplacesWithNothingLeftBeside) {
    TempDir dir;
    const std::string path = dir.file("out");
    for (const char* text : {"first, longer\n", "second\n", ""}) {
        ASSERT_TRUE(Engine::IO::writeRegularFile(path, text, std::strlen(text), false));
        EXPECT_EQ(TestSupport::readFile(path), text);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out"});
    }
    // The content may come in pieces.
    ASSERT_EQ(Engine::IO::replaceRegularFile(path, {{"ab", 2}, {"", 0}, {"cde", 3}}), WriteStatus::Ok);
    EXPECT_EQ(TestSupport::readFile(path), "abcde");
}

// A full disk, made by a file size limit below the new content: every save
// fails and leaves the file exactly as it was, with nothing beside it.
TEST(FilesystemTest, AFailedWriteLeavesTheFileAsItWas) {
    const std::string old(100, 'o');
    const std::string longer(400, 'n');
    struct Case {
        const char* name;
        bool append;
        rlim_t limit;
    } cases[] = {
        {"replace: the new content does not fit", false, 200},
        {"append: part of it fits", true, 150},
        {"append: none of it fits", true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("file", old);
        {
            FileSizeLimit limit(c.limit);
            EXPECT_FALSE(Engine::IO::writeRegularFile(dir.file("file"), longer.data(), longer.size(), c.append));
        }
        EXPECT_EQ(TestSupport::readFile(dir.file("file")), old);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"file"});
        // And the next save, with room again, works.
        EXPECT_TRUE(Engine::IO::writeRegularFile(dir.file("file"), longer.data(), longer.size(), c.append));
        EXPECT_EQ(TestSupport::readFile(dir.file("file")), c.append ? old + longer : longer);
    }
}

// A link stays a link: the save goes to the file it names, beside that file,
// and a link to no file yet makes that file.
TEST(FilesystemTest, ReplaceWritesThroughLinksAndKeepsThem) {
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    dir.write("sub/real", "old");
    struct Case {
        const char* name;
        std::string link;
        std::string to;
        std::string target;
    } cases[] = {
        {"relative link into a folder", "rel", "sub/real", "sub/real"},
        {"absolute link", "abs", dir.file("sub/real"), "sub/real"},
        {"link to a link", "chain", "rel", "sub/real"},
        {"link in a folder, relative to that folder", "sub/up", "../sub/real", "sub/real"},
        {"link to no file yet", "dangling", "sub/new", "sub/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, symlink(c.to.c_str(), dir.file(c.link).c_str()));
        const std::string content = std::string("saved through ") + c.name;
        ASSERT_EQ(Engine::IO::replaceRegularFile(dir.file(c.link), {{content.data(), content.size()}}),
                  WriteStatus::Ok);
        struct stat info {};
        ASSERT_EQ(0, lstat(dir.file(c.link).c_str(), &info));
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        char to[4096] = {};
        ASSERT_GT(readlink(dir.file(c.link).c_str(), to, sizeof to - 1), 0);
        EXPECT_EQ(c.to, to);
        EXPECT_EQ(TestSupport::readFile(dir.file(c.target)), content);
    }
    EXPECT_EQ(entriesOf(dir.file("sub")), (std::vector<std::string>{"new", "real", "up"}));
}

namespace {

// What a file held before each save below.
const std::string OLD_CONTENT(100, 'o');

// A save over OLD_CONTENT: longer and shorter new content, and longer new
// content on a disk too full for it (a file size limit of 200 bytes).
struct SaveCase {
    const char* name;
    std::string content;
    rlim_t limit;
    WriteStatus status;
};

std::vector<SaveCase> saveCases() {
    return {{"longer", std::string(400, 'n'), RLIM_INFINITY, WriteStatus::Ok},
            {"shorter", std::string(10, 'n'), RLIM_INFINITY, WriteStatus::Ok},
            {"short write", std::string(400, 'n'), 200, WriteStatus::WriteFailed}};
}

// The content after the save: the new one, or the old one kept whole.
std::string contentAfter(const SaveCase& c) {
    return c.status == WriteStatus::Ok ? c.content : OLD_CONTENT;
}

WriteStatus saveUnderLimit(const std::string& path, const SaveCase& c) {
    FileSizeLimit limit(c.limit);
    return Engine::IO::replaceRegularFile(path, {{c.content.data(), c.content.size()}});
}

struct stat statusOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
    return info;
}

} // namespace

// A file of two names is one file: a save through either shows through both
// (a replacement would leave the other name on the old content), and a failed
// one leaves both on the old content, still one regular file.
TEST(FilesystemTest, AFileOfTwoNamesIsWrittenInPlaceWholeOrNotAtAll) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("file", OLD_CONTENT);
        ASSERT_EQ(0, link(dir.file("file").c_str(), dir.file("second").c_str()));
        const ino_t inode = statusOf(dir.file("file")).st_ino;
        EXPECT_EQ(saveUnderLimit(dir.file("file"), c), c.status);
        for (const char* name : {"file", "second"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(TestSupport::readFile(dir.file(name)), contentAfter(c));
            const struct stat info = statusOf(dir.file(name));
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_ino, inode);
            EXPECT_EQ(info.st_nlink, 2u);
        }
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
    }
}

namespace {

// Writes the bytes to a new file and flushes them; false when they do not fit.
bool writeNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

// A file of two names in the folder, written in place; the mode shows what
// its backup takes.
void makeFileOfTwoNames(const std::string& folder, const std::string& name, const std::string& content) {
    const std::string file = folder + "/" + name;
    ASSERT_TRUE(writeNewFile(file, content));
    ASSERT_EQ(0, chmod(file.c_str(), 0640));
    ASSERT_EQ(0, link(file.c_str(), (folder + "/second").c_str()));
}

void makeFileOfTwoNames(const TempDir& dir, const std::string& name, const std::string& content) {
    makeFileOfTwoNames(dir.path(), name, content);
}

// "file" of one name, which a save replaces, or of two, which it writes in place.
void makeFile(const TempDir& dir, bool twoNames, const std::string& content) {
    if (twoNames)
        makeFileOfTwoNames(dir, "file", content);
    else
        dir.write("file", content);
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// What lies at the backup's name before a save: nothing, this file's backup
// that a killed save left, the backup of a file since replaced, a file that
// no save made (an editor's backup), or such a file of two names.
enum class Left { NOTHING, BACKUP, OUT_OF_DATE, FOREIGN, FOREIGN_LINKED };

// A save in place first puts the old content in a backup beside the file and
// removes it once the new content is on the disk. Where the backup cannot be
// made nothing is written. A backup that an earlier save left is rolled back
// first and then goes, and so does one of a file since replaced; a file at
// its name that no save left is never read or removed, and the save is
// refused, naming it.
TEST(FilesystemTest, ASaveInPlaceWritesNothingWithoutItsBackup) {
    const std::string longName(255, 'n');
    struct Case {
        const char* name;
        std::string file;
        off_t sparseSize;
        Left left;
        rlim_t limit;
        WriteStatus status;
    } cases[] = {
        {"saved, the backup gone", "file", 0, Left::NOTHING, RLIM_INFINITY, WriteStatus::Ok},
        {"a 255-byte name, its backup's name cut", longName, 0, Left::NOTHING, RLIM_INFINITY, WriteStatus::Ok},
        {"20 GiB sparse: its backup stays sparse", "file", off_t(20) << 30, Left::NOTHING, RLIM_INFINITY,
         WriteStatus::Ok},
        {"no room for the backup", "file", 0, Left::NOTHING, 50, WriteStatus::WriteFailed},
        {"a backup an earlier save left: rolled back, then saved", "file", 0, Left::BACKUP, RLIM_INFINITY,
         WriteStatus::Ok},
        {"the backup of a file since replaced: its name taken", "file", 0, Left::OUT_OF_DATE, RLIM_INFINITY,
         WriteStatus::Ok},
        {"an editor's backup at the backup's name", "file", 0, Left::FOREIGN, RLIM_INFINITY, WriteStatus::StaleBackup},
        {"a file of two names at the backup's name", "file", 0, Left::FOREIGN_LINKED, RLIM_INFINITY,
         WriteStatus::StaleBackup},
    };
    const std::string content(10, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        makeFileOfTwoNames(dir, c.file, OLD_CONTENT);
        if (c.sparseSize) {
            ASSERT_EQ(0, truncate(dir.file(c.file).c_str(), c.sparseSize));
        }
        const std::string backup = "." + c.file.substr(0, 253) + "~";
        const TestSupport::IoCount before = TestSupport::threadIo();
        dir.write("replaced", "replaced");
        if (c.left == Left::BACKUP || c.left == Left::OUT_OF_DATE) {
            const std::string of = c.left == Left::BACKUP ? c.file : "replaced";
            ASSERT_TRUE(TestSupport::plantBackup(dir.file(of), dir.file(backup), "older"));
        }
        if (c.left == Left::FOREIGN || c.left == Left::FOREIGN_LINKED)
            dir.write(backup, "older");
        if (c.left == Left::FOREIGN_LINKED) {
            ASSERT_EQ(0, link(dir.file(backup).c_str(), dir.file("planted").c_str()));
        }
        std::string left = "not told";
        {
            FileSizeLimit limit(c.limit);
            EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file(c.file), {{content.data(), content.size()}}, &left),
                      c.status);
        }
        // Only the data of a sparse file are read and copied, never its holes.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 1u << 20) << io;
        EXPECT_LE(io.bytesWritten, 1u << 20) << io;
        const bool saved = c.status == WriteStatus::Ok;
        EXPECT_EQ(TestSupport::readFile(dir.file("second")), saved ? content : OLD_CONTENT);
        const bool refused = c.status == WriteStatus::StaleBackup;
        EXPECT_EQ(left, refused ? dir.file(backup) : "not told");
        std::vector<std::string> names = {c.file, "replaced", "second"};
        if (refused) {
            names.push_back(backup);
            if (c.left == Left::FOREIGN_LINKED)
                names.push_back("planted");
            EXPECT_EQ(TestSupport::readFile(dir.file(backup)), "older");
        }
        EXPECT_EQ(entriesOf(dir.path()), sorted(names));
    }
}

// A kill in the middle of a save (here the file size limit's signal at its
// default action; a power loss or SIGKILL alike) leaves the old content whole:
// a replaced file as it was, with the hidden file beside it; a file written in
// place in its backup, of the file's mode, which the next load rolls back.
TEST(FilesystemTest, ASaveKilledHalfWayLeavesTheOldContentWhole) {
    const std::string old(5000, 'o');
    const std::string content(1000000, 'n');
    for (bool twoNames : {false, true}) {
        SCOPED_TRACE(twoNames ? "two names" : "one name");
        TempDir dir;
        makeFile(dir, twoNames, old);
        const pid_t child = fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            const struct rlimit limit = {100 * 1024, RLIM_INFINITY};
            setrlimit(RLIMIT_FSIZE, &limit);
            Engine::IO::replaceRegularFile(dir.file("file"), {{content.data(), content.size()}});
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        std::vector<std::string> names = entriesOf(dir.path());
        if (!twoNames) {
            EXPECT_EQ(TestSupport::readFile(dir.file("file")), old);
            ASSERT_EQ(names.size(), 2u);
            EXPECT_EQ(names[0].rfind(".file.", 0), 0u) << names[0];
            // The next save removes what the killed one left.
            EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}), WriteStatus::Ok);
            EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"file"});
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{".file~", "file", "second"}));
        EXPECT_EQ(TestSupport::backupContent(dir.file(".file~")), old);
        EXPECT_EQ(modeOf(dir.file(".file~")), 0640);
        EXPECT_NE(TestSupport::readFile(dir.file("file")), old);
        // The next load rolls the file back from the backup, which then goes,
        // and saves go on.
        std::string loaded;
        EXPECT_EQ(Engine::IO::readRegularFile(dir.file("file"), loaded, 1 << 20), ReadStatus::Ok);
        EXPECT_EQ(loaded, old);
        EXPECT_EQ(TestSupport::readFile(dir.file("second")), old);
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
        EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}), WriteStatus::Ok);
        EXPECT_EQ(TestSupport::readFile(dir.file("second")), "new");
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
    }
}


// A save by rename killed at its rename (the game killed as it saves its
// settings at exit) leaves the old content whole and its new file beside
// it under a hidden name; the next save of the file removes that file.
TEST(FilesystemTest, ASaveKilledAtItsRenameLeavesNothingAfterTheNextSave) {
    TempDir dir;
    dir.write("file", OLD_CONTENT);
    const int status = TestSupport::runKilledWhere(
        [&] { Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}); },
        [](pid_t, long call) { return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2; });
    if (status == TestSupport::NOT_TRACED)
        GTEST_SKIP() << "this system lets no child process be traced (ptrace)";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(TestSupport::readFile(dir.file("file")), OLD_CONTENT);
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u);
    EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"newer", 5}}), WriteStatus::Ok);
    EXPECT_EQ(TestSupport::readFile(dir.file("file")), "newer");
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"file"});
}

namespace {

// A whole content of the file, old or new; "mixed" for anything else.
std::string nameOf(const std::string& content, const std::vector<std::pair<const char*, std::string>>& wholes) {
    for (const auto& whole : wholes)
        if (content == whole.second)
            return whole.first;
    return "mixed";
}

bool isThere(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string loadWhole(const std::string& path) {
    std::string text;
    EXPECT_EQ(Engine::IO::readRegularFile(path, text, 1 << 24), ReadStatus::Ok) << path;
    return text;
}

// Bytes that tell their place, so that a part written elsewhere shows.
std::string pattern(size_t size, char base) {
    std::string bytes(size, base);
    for (size_t at = 0; at < size; at += 97)
        bytes[at] = static_cast<char>(base + 1 + (at / 97) % 7);
    return bytes;
}

// Makes this process stand for one on a file system without unnamed files
// (O_TMPFILE) that cannot rename without replacing either (bindfs, ntfs-3g,
// NFS): a save in place makes its backup under a temporary name and gives it
// its own as a second name. False when the system takes no such filter.
bool refuseUnnamedFilesAndRenameWithoutReplace() {
    return TestSupport::refuseUnnamedFiles() && TestSupport::refuseRenameWithoutReplace();
}

} // namespace

// A save in place of a file of two names, killed on entry to each of its
// system calls in turn: the next load gives whole content, the old up to the
// kill that ends the save and the new after it, with the backup rolled back
// and gone, and the save after it lands, leaving nothing behind. So on the
// test folder's disk, on tmpfs, and on ramfs, which keeps no extended
// attributes: the backup's mark lies in the backup itself. So too on an ext4
// and a btrfs disk that is mounted again under another device number between
// the kill and the load, as after the reboot that follows a power loss, and
// where the backup takes its name as a second one of its temporary file: a
// kill between the two leaves it of two names, the second of which goes.
TEST(FilesystemTest, ASaveKilledAtAnySystemCallLoadsWholeAndSavesAgain) {
    const std::string old = pattern(6000, 'a');
    struct Case {
        const char* name;
        // tmpfs or ramfs mounted on the test folder; ext4 or btrfs in an image
        // mounted again before each load.
        const char* disk;
        const char* make;
        std::string content;
        // No unnamed files, and no rename without replacing, for the saves.
        bool linked;
    } cases[] = {{"shorter", nullptr, nullptr, pattern(2500, 'm'), false},
                 {"longer", nullptr, nullptr, pattern(9000, 'p'), false},
                 {"shorter, tmpfs", "tmpfs", nullptr, pattern(2500, 'm'), false},
                 {"longer, ramfs", "ramfs", nullptr, pattern(9000, 'p'), false},
                 {"shorter, ext4 mounted again", "ext4", "mkfs.ext4 -q -F", pattern(2500, 'm'), false},
                 {"longer, btrfs mounted again", "btrfs", "mkfs.btrfs -q -f", pattern(9000, 'p'), false},
                 {"longer, the backup named by a second name", nullptr, nullptr, pattern(9000, 'p'), true}};
    bool skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir loopFolder;
        std::optional<TestSupport::LoopDisk> loop;
        if (c.make && !loop.emplace(loopFolder.path(), c.disk, c.make, "128M").made()) {
            skipped = true;
            continue;
        }
        std::optional<TempDir> dir;
        std::optional<TestSupport::ScratchMount> disk;
        std::string folder;
        const auto prepare = [&] {
            disk.reset();
            dir.emplace();
            if (c.disk && !c.make && !disk.emplace(dir->path(), c.disk).made())
                return false;
            folder = loop ? loop->path() : dir->path();
            if (loop)
                loop->empty();
            makeFileOfTwoNames(folder, "file", old);
            return true;
        };
        const auto save = [&](const std::string& content) {
            if (c.linked && !refuseUnnamedFilesAndRenameWithoutReplace())
                _exit(100);
            return Engine::IO::replaceRegularFile(folder + "/file", {{content.data(), content.size()}}) ==
                           WriteStatus::Ok
                       ? 0
                       : 1;
        };
        const auto loaded = [&](int point) {
            SCOPED_TRACE("killed at " + std::to_string(point));
            if (loop) {
                EXPECT_TRUE(loop->remountUnderAnotherDevice());
            }
            const std::string content = nameOf(loadWhole(folder + "/file"), {{"old", old}, {"new", c.content}});
            EXPECT_FALSE(isThere(folder + "/.file~"));
            // The filters stay with the process that sets them.
            EXPECT_EQ(c.linked ? TestSupport::inChild([] { return true; }, [&] { return save("after"); })
                               : save("after"),
                      0);
            EXPECT_EQ(TestSupport::readFile(folder + "/second"), "after");
            std::vector<std::string> names = entriesOf(folder);
            names.erase(std::remove(names.begin(), names.end(), "lost+found"), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"file", "second"}));
            return content;
        };
        const TestSupport::KillTable table =
            TestSupport::killAtEverySystemCall(prepare, [&] { save(c.content); }, loaded);
        ASSERT_TRUE(table.traced) << "the save could not be traced";
        if (c.disk && !c.make && table.kills == 0) {
            skipped = true;
            continue;
        }
        RecordProperty(std::string("kills_") + c.name, table.rows);
        EXPECT_GT(table.kills, 10) << table.rows;
        EXPECT_TRUE(table.orderly) << table.rows;
        EXPECT_NE(table.rows.find(": old"), std::string::npos) << table.rows;
    }
    if (skipped)
        GTEST_SKIP() << "the rows on tmpfs, ramfs and disks in images take the superuser, who can mount them";
}

namespace {

// What the disk holds, but for the folder that ext4 makes for itself.
std::vector<std::string> filesOn(const TestSupport::LoopDisk& disk) {
    std::vector<std::string> names = entriesOf(disk.path());
    names.erase(std::remove(names.begin(), names.end(), "lost+found"), names.end());
    return names;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Replaces the file by a rename twice, as an editor's saves do, so that where
// the disk hands a freed inode number out again (ext4) the file takes back
// the number it had.
bool replaceTwice(const std::string& folder, const std::string& content) {
    for (const char* step : {"/edit1", "/edit2"})
        if (!writeNewFile(folder + step, content) || rename((folder + step).c_str(), (folder + "/file").c_str()) != 0)
            return false;
    return true;
}

} // namespace

// A backup names its file by what the file system keeps on its disk, so that
// after the disk is mounted again under another device number (a reboot after
// a power loss; a loop or USB disk that takes another number) a killed save's
// backup is rolled back, and a file replaced by a rename is read as it is,
// its backup out of date, though the replacement took back the file's inode
// number on a disk that keeps no birth time (ext4 of 128-byte inodes, as an
// ext3 disk has), mounted again or not.
TEST(FilesystemTest, ABackupNamesItsFileByWhatLastsAcrossMounts) {
    const std::string old = pattern(6000, 'a');
    const std::string partNew = pattern(9000, 'p');
    const std::string edited = pattern(7000, 'e');
    struct Disk {
        const char* name;
        const char* kind;
        const char* make;
        const char* size;
        bool reusesInodes;
    } disks[] = {{"ext4", "ext4", "mkfs.ext4 -q -F", "32M", true},
                 {"ext4 of 128-byte inodes", "ext4", "mkfs.ext4 -q -F -I 128", "32M", true},
                 {"btrfs", "btrfs", "mkfs.btrfs -q -f", "128M", false},
                 {"xfs", "xfs", "mkfs.xfs -q -f", "320M", false}};
    int skipped = 0;
    for (const Disk& d : disks) {
        const struct {
            const char* name;
            bool replaced;
            bool remounted;
        } afters[] = {{"mounted again", false, true}, {"replaced, mounted again", true, true}, {"replaced", true, false}};
        for (const auto& after : afters) {
            SCOPED_TRACE(std::string(d.name) + ", " + after.name);
            const bool replaced = after.replaced;
            TempDir dir;
            TestSupport::LoopDisk disk(dir.path(), d.kind, d.make, d.size);
            if (!disk.made()) {
                ++skipped;
                continue;
            }
            const std::string file = disk.file("file");
            makeFileOfTwoNames(disk.path(), "file", partNew);
            ASSERT_TRUE(TestSupport::plantBackup(file, disk.file(".file~"), old));
            const ino_t marked = inodeOf(file);
            if (replaced) {
                // The other name goes too, so that the file's inode is freed.
                ASSERT_EQ(0, unlink(disk.file("second").c_str()));
                ASSERT_TRUE(replaceTwice(disk.path(), edited));
                if (d.reusesInodes) {
                    EXPECT_EQ(inodeOf(file), marked) << "the replacement took another inode number";
                }
            }
            if (after.remounted) {
                ASSERT_TRUE(disk.remountUnderAnotherDevice());
            }
            TestSupport::LogCapture log;
            EXPECT_EQ(loadWhole(file), replaced ? edited : old);
            EXPECT_EQ(log.contains("IO.rollBack"), !replaced) << log.text();
            if (!replaced) {
                EXPECT_EQ(TestSupport::readFile(disk.file("second")), old);
                EXPECT_EQ(filesOn(disk), (std::vector<std::string>{"file", "second"}));
                continue;
            }
            // The backup of the file that was is kept as it is; a save by
            // rename goes on beside it.
            EXPECT_EQ(TestSupport::backupContent(disk.file(".file~")), old);
            EXPECT_EQ(Engine::IO::replaceRegularFile(file, {{"after", 5}}), WriteStatus::Ok);
            EXPECT_EQ(TestSupport::readFile(file), "after");
            EXPECT_EQ(TestSupport::backupContent(disk.file(".file~")), old);
        }
    }
    if (skipped > 0)
        GTEST_SKIP() << skipped << " rows skipped: disks in images take the superuser, a loop device and each kind's mkfs";
}

// A backup that the mark's first version named (with the device number it
// was written under, which no longer counts) is rolled back after an update:
// the disk in the image holds a file of two names whose save in place was
// killed after it wrote its new content, as that version left it.
TEST(FilesystemTest, ABackupOfTheMarksFirstVersionStillRollsBack) {
    TempDir dir;
    const std::string image = std::string(VEXMORA_TEST_DATA_DIR) + "/killedSaveMarkVersion1.ext4.gz";
    ASSERT_TRUE(isThere(image)) << image;
    // The disk's maker writes the image through tee, as its output goes nowhere.
    TestSupport::LoopDisk disk(dir.path(), "ext4", "gzip -dc '" + image + "' | tee", "1M");
    if (!disk.made())
        GTEST_SKIP() << "a disk in an image takes the superuser and a loop device";
    const std::string mark = TestSupport::readFile(disk.file(".file~")).substr(6000);
    ASSERT_EQ(mark.substr(0, 16), std::string("VEXMORA-BACKUP\0\1", 16));
    uint64_t written = 0;
    std::memcpy(&written, mark.data() + 16, sizeof written);
    if (TestSupport::deviceOf(disk.path()) == written) {
        ASSERT_TRUE(disk.remountUnderAnotherDevice());
    }
    ASSERT_NE(TestSupport::deviceOf(disk.path()), written);
    EXPECT_EQ(loadWhole(disk.file("file")), pattern(6000, 'a'));
    EXPECT_EQ(TestSupport::readFile(disk.file("second")), pattern(6000, 'a'));
    EXPECT_EQ(filesOn(disk), (std::vector<std::string>{"file", "second"}));
}

// A load that rolls the file back from a killed save's backup, itself killed
// on entry to each of its system calls in turn: the backup stays until the
// file is whole again, so the next load gives the old content whole and
// leaves nothing behind.
TEST(FilesystemTest, ALoadKilledWhileItRollsBackLoadsWholeNextTime) {
    const std::string old = pattern(6000, 'a');
    const std::string partNew = pattern(9000, 'p');
    int point = 1;
    for (; point < 1000; ++point) {
        SCOPED_TRACE("kill point " + std::to_string(point));
        TempDir dir;
        makeFileOfTwoNames(dir, "file", partNew);
        ASSERT_TRUE(TestSupport::plantBackup(dir.file("file"), dir.file(".file~"), old));
        const TestSupport::KillOutcome outcome = TestSupport::killAtSystemCall(point, [&] {
            std::string text;
            Engine::IO::readRegularFile(dir.file("file"), text, 1 << 20);
        });
        ASSERT_NE(outcome, TestSupport::KillOutcome::NotTraced) << "the load could not be traced";
        if (outcome == TestSupport::KillOutcome::Finished)
            break;
        EXPECT_EQ(loadWhole(dir.file("file")), old);
        EXPECT_EQ(TestSupport::readFile(dir.file("second")), old);
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
    }
    EXPECT_GT(point, 10);
}

// A save whose backup cannot be removed (the disk went bad) has not ended: it
// fails, and the file holds its old content whole, as does the backup, which
// the next load removes.
TEST(FilesystemTest, ASaveWhoseBackupStaysIsAFailedSaveRolledBack) {
    const std::string old = pattern(6000, 'a');
    const std::string content = pattern(2500, 'm');
    TempDir dir;
    makeFileOfTwoNames(dir, "file", old);
    const int result = TestSupport::withRemovalsFailing([&] {
        std::string left;
        const WriteStatus status = Engine::IO::replaceRegularFile(dir.file("file"), {{content.data(), content.size()}}, &left);
        if (status != WriteStatus::WriteFailed)
            return 1;
        if (TestSupport::readFile(dir.file("second")) != old)
            return 2;
        return left == dir.file(".file~") ? 0 : 3;
    });
    if (result == TestSupport::NOT_MOUNTED)
        GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(result, 0) << "1: not a failed save, 2: not the old content, 3: the backup not named";
    EXPECT_EQ(TestSupport::backupContent(dir.file(".file~")), old);
    EXPECT_EQ(loadWhole(dir.file("file")), old);
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
}

// A backup left when the file had a second name is rolled back before a save
// by replacement, which would otherwise leave it to block the file for good
// once it has two names again.
TEST(FilesystemTest, ASaveByReplacementRollsBackALeftBackupFirst) {
    TempDir dir;
    makeFileOfTwoNames(dir, "file", "part new");
    ASSERT_TRUE(TestSupport::plantBackup(dir.file("file"), dir.file(".file~"), OLD_CONTENT));
    ASSERT_EQ(0, unlink(dir.file("second").c_str()));
    TestSupport::LogCapture log;
    EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}), WriteStatus::Ok);
    EXPECT_EQ(TestSupport::readFile(dir.file("file")), "new");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file"}));
    EXPECT_EQ(TestSupport::occurrences(log.text(), dir.file(".file~")), 1u) << log.text();
    ASSERT_EQ(0, link(dir.file("file").c_str(), dir.file("second").c_str()));
    EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"newer", 5}}), WriteStatus::Ok);
    EXPECT_EQ(TestSupport::readFile(dir.file("second")), "newer");
}

// A load that finds a backup waits for the file's lock before it takes the
// backup for one that a killed save left: while a save holds the lock, the
// backup is that save's, and the load reads its whole old content; once the
// lock is free, the file is rolled back.
TEST(FilesystemTest, ALoadWhileASaveHoldsTheFileReadsItsBackup) {
    TempDir dir;
    makeFileOfTwoNames(dir, "file", "part new");
    ASSERT_TRUE(TestSupport::plantBackup(dir.file("file"), dir.file(".file~"), OLD_CONTENT));
    const int held = ::open(dir.file("second").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    EXPECT_EQ(loadWhole(dir.file("file")), OLD_CONTENT);
    EXPECT_EQ(TestSupport::readFile(dir.file("file")), "part new");
    EXPECT_EQ(TestSupport::backupContent(dir.file(".file~")), OLD_CONTENT);
    close(held);
    EXPECT_EQ(loadWhole(dir.file("file")), OLD_CONTENT);
    EXPECT_EQ(TestSupport::readFile(dir.file("second")), OLD_CONTENT);
    EXPECT_FALSE(isThere(dir.file(".file~")));
}

// Two processes save one file of two names over and over; one of them is
// killed at random points. Saves wait for each other, so none is refused for
// the other's backup, and after every kill the load and any backup give one
// whole content: the old one or one saver's, never a mix.
TEST(FilesystemTest, TwoSaversOfOneFileNeverMixTheirContent) {
    const std::string old(100000, 'o');
    const std::string first(100000, 'a');
    const std::string second(100000, 'b');
    const std::vector<std::pair<const char*, std::string>> wholes = {{"old", old}, {"first", first}, {"second", second}};
    TempDir dir;
    makeFileOfTwoNames(dir, "file", old);
    // Each saver's exit status: how many of its saves were not Ok.
    auto saver = [&](const std::string& content, int saves) {
        const pid_t child = fork();
        if (child == 0) {
            int failed = 0;
            for (int save = 0; save < saves; ++save)
                failed += Engine::IO::replaceRegularFile(dir.file("file"), {{content.data(), content.size()}}) !=
                          WriteStatus::Ok;
            _exit(std::min(failed, 255));
        }
        return child;
    };
    auto failures = [](pid_t child) {
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const pid_t a = saver(first, 40);
    const pid_t b = saver(second, 40);
    EXPECT_EQ(failures(a), 0);
    EXPECT_EQ(failures(b), 0);
    std::srand(37);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        const pid_t steady = saver(first, 6);
        const pid_t killed = saver(second, 1000);
        usleep(static_cast<useconds_t>(std::rand() % 30000));
        kill(killed, SIGKILL);
        waitpid(killed, nullptr, 0);
        EXPECT_EQ(failures(steady), 0);
        if (isThere(dir.file(".file~"))) {
            EXPECT_NE(nameOf(TestSupport::backupContent(dir.file(".file~")), wholes), "mixed");
        }
        EXPECT_NE(nameOf(loadWhole(dir.file("file")), wholes), "mixed");
        EXPECT_FALSE(isThere(dir.file(".file~")));
    }
}

// An append-only folder (chattr +a) lets no name be removed, so a save takes
// it for one that takes no new file: the file is written in place with
// nothing left beside it, and no file is made there.
TEST(FilesystemTest, AnAppendOnlyFolderIsWrittenInPlaceWithNothingLeft) {
    struct Case {
        const char* name;
        bool exists;
        bool twoNames;
        WriteStatus status;
    } cases[] = {
        {"one name", true, false, WriteStatus::Ok},
        {"two names", true, true, WriteStatus::Ok},
        {"not there yet", false, false, WriteStatus::Unopenable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.exists)
            makeFile(dir, c.twoNames, OLD_CONTENT);
        const std::vector<std::string> before = entriesOf(dir.path());
        TestSupport::AppendOnlyFolder appendOnly(dir.path());
        if (!appendOnly.made())
            GTEST_SKIP() << "no folder can be made append-only here (it takes the superuser and ext4, XFS or btrfs)";
        for (int save = 0; save < 2; ++save)
            EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}), c.status);
        EXPECT_EQ(entriesOf(dir.path()), before);
        if (c.exists) {
            EXPECT_EQ(TestSupport::readFile(dir.file("file")), "new");
        }
    }
}

namespace {

// Takes up every free block of the disk with the one file.
void fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string chunk(4096, 'f');
    while (fd >= 0 && write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size()))
        ;
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

// What the save on the full copy-on-write disk ended in, as the child's exit status.
enum BtrfsOutcome { OLD_IN_THE_FILE = 0, OLD_IN_THE_BACKUP, NOT_SET_UP, SAVED, OLD_LOST };

} // namespace

// On a copy-on-write file system (btrfs) a file whose blocks a snapshot or a
// reflink copy shares needs new room for every block written over, and so do
// the old bytes written back from memory. On a nearly full disk the save in
// place fails part-way; the old content comes back from the backup, a clone
// that takes no room, or stays whole in it.
TEST(FilesystemTest, AFullCopyOnWriteDiskKeepsTheOldContentOfASaveInPlace) {
    TempDir dir;
    const int outcome = TestSupport::withBtrfs(dir.path(), "128M", [](const std::string& disk) {
        std::string old(24 << 20, 'o');
        for (size_t at = 0; at < old.size(); at += 4096)
            old[at] = static_cast<char>(at >> 12);
        const std::string file = disk + "/file";
        int from = -1;
        int to = -1;
        bool made = writeNewFile(file, old) && writeNewFile(disk + "/snapshot", "") &&
                    (from = ::open(file.c_str(), O_RDONLY | O_CLOEXEC)) >= 0 &&
                    (to = ::open((disk + "/snapshot").c_str(), O_WRONLY | O_CLOEXEC)) >= 0 &&
                    ioctl(to, FICLONE, from) == 0 && link(file.c_str(), (disk + "/second").c_str()) == 0;
        close(from);
        close(to);
        if (!made)
            return int(NOT_SET_UP);
        fill(disk + "/filler");
        const std::string content(old.size(), 'n');
        std::string backup;
        if (Engine::IO::replaceRegularFile(file, {{content.data(), content.size()}}, &backup) == WriteStatus::Ok)
            return int(SAVED);
        if (TestSupport::readFile(file) == old && backup.empty() &&
            entriesOf(disk) == std::vector<std::string>{"file", "filler", "second", "snapshot"})
            return int(OLD_IN_THE_FILE);
        return int(!backup.empty() && TestSupport::backupContent(backup) == old ? OLD_IN_THE_BACKUP : OLD_LOST);
    });
    if (outcome == TestSupport::NOT_MOUNTED)
        GTEST_SKIP() << "no btrfs disk can be made here (it takes the superuser, a loop device and btrfs-progs)";
    EXPECT_EQ(outcome, OLD_IN_THE_FILE);
}

namespace {

// What the load after a save killed on the full copy-on-write disk gave, as the
// child's exit status.
enum BtrfsLoad { LOADED_OLD = 0, LOADED_OTHER, LOAD_NOT_SET_UP, SAVED_OVER_THE_BACKUP };

// The file's old content, a clone of it as a killed save's backup, and the
// file's first MiB new, all made while the disk has room.
bool leaveKilledSave(const std::string& disk, const std::string& old) {
    const std::string file = disk + "/file";
    int from = -1;
    int to = -1;
    bool made = writeNewFile(file, old) && writeNewFile(disk + "/snapshot", "") && writeNewFile(disk + "/.file~", "") &&
                link(file.c_str(), (disk + "/second").c_str()) == 0 &&
                (from = ::open(file.c_str(), O_RDWR | O_CLOEXEC)) >= 0;
    // The backup is a clone marked as the file's, as a save in place makes it there.
    for (const char* clone : {"/snapshot", "/.file~"}) {
        const bool backup = std::strcmp(clone, "/.file~") == 0;
        made = made && (to = ::open((disk + clone).c_str(), O_RDWR | O_CLOEXEC)) >= 0 &&
               ioctl(to, FICLONE, from) == 0 && (!backup || Engine::IO::writeBackupMark(to, from, old.size())) &&
               fsync(to) == 0;
        close(to);
    }
    const std::string part(1 << 20, 'n');
    made = made && pwrite(from, part.data(), part.size(), 0) == ssize_t(part.size()) && fsync(from) == 0;
    close(from);
    return made;
}

} // namespace

// A save killed on a nearly full copy-on-write disk leaves the file part new
// and the backup whole. The next load gives the whole old content: rolled
// back where the disk finds room for it, else read from the backup, which
// then stays and is named by a refused save; so on a disk that went read-only.
TEST(FilesystemTest, ACopyOnWriteDiskLoadsTheOldContentOfAKilledSave) {
    for (const char* after : {"full", "read-only"}) {
        SCOPED_TRACE(after);
        TempDir dir;
        const bool readOnly = std::strcmp(after, "read-only") == 0;
        const int outcome = TestSupport::withBtrfs(dir.path(), "128M", [readOnly](const std::string& disk) {
            std::string old(24 << 20, 'o');
            for (size_t at = 0; at < old.size(); at += 4096)
                old[at] = static_cast<char>(at >> 12);
            if (!leaveKilledSave(disk, old))
                return int(LOAD_NOT_SET_UP);
            fill(disk + "/filler");
            if (readOnly && mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return int(LOAD_NOT_SET_UP);
            std::string text;
            if (Engine::IO::readRegularFile(disk + "/file", text, 64 << 20) != ReadStatus::Ok || text != old)
                return int(LOADED_OTHER);
            struct stat info {};
            if (readOnly != (lstat((disk + "/.file~").c_str(), &info) == 0))
                return int(LOADED_OTHER);
            std::string left;
            const WriteStatus status = Engine::IO::replaceRegularFile(disk + "/file", {{"new", 3}}, &left);
            const bool kept = readOnly ? status == WriteStatus::Unopenable
                                       : status == WriteStatus::Ok || (status == WriteStatus::StaleBackup && left == disk + "/.file~");
            if (!kept || (status != WriteStatus::Ok && TestSupport::backupContent(disk + "/.file~") != old))
                return int(SAVED_OVER_THE_BACKUP);
            return int(LOADED_OLD);
        });
        if (outcome == TestSupport::NOT_MOUNTED)
            GTEST_SKIP() << "no btrfs disk can be made here (it takes the superuser, a loop device and btrfs-progs)";
        EXPECT_EQ(outcome, LOADED_OLD) << "1: the load gave other content, 2: not set up, 3: the save went over the backup";
    }
}

// A file's capabilities (setcap) are taken away by the kernel at every write
// to it, so a save carries them to neither a replacement nor the file
// written in place; its other attributes stay.
TEST(FilesystemTest, CapabilitiesAreNotCarried) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file capabilities";
    // Version 2 of the kernel's record: cap_net_bind_service permitted.
    const uint32_t capabilities[] = {0x02000000, 1u << 10, 0, 0, 0};
    for (bool twoNames : {false, true}) {
        SCOPED_TRACE(twoNames ? "two names" : "one name");
        TempDir dir;
        makeFile(dir, twoNames, OLD_CONTENT);
        const std::string path = dir.file("file");
        if (setxattr(path.c_str(), "security.capability", capabilities, sizeof capabilities, 0) != 0 ||
            setxattr(path.c_str(), "user.note", "kept", 4, 0) != 0)
            GTEST_SKIP() << "the file system of " << dir.path() << " keeps no capabilities or user attributes";
        EXPECT_EQ(Engine::IO::replaceRegularFile(path, {{"new", 3}}), WriteStatus::Ok);
        EXPECT_EQ(TestSupport::readFile(path), "new");
        EXPECT_EQ(TestSupport::attributeOf(path, "security.capability"), "-");
        EXPECT_EQ(TestSupport::attributeOf(path, "user.note"), "kept");
    }
}

// A link to a file not made yet (settings kept in another folder) makes that
// file and stays a link; a failed save makes nothing and leaves the link.
TEST(FilesystemTest, ALinkToAFileNotThereYetMakesItOrNothing) {
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(0, mkdir(dir.file("elsewhere").c_str(), 0755));
        ASSERT_EQ(0, symlink("elsewhere/settings", dir.file("link").c_str()));
        EXPECT_EQ(saveUnderLimit(dir.file("link"), c), c.status);
        char to[256] = {};
        ASSERT_GT(readlink(dir.file("link").c_str(), to, sizeof to - 1), 0);
        EXPECT_STREQ(to, "elsewhere/settings");
        if (c.status == WriteStatus::Ok) {
            EXPECT_EQ(TestSupport::readFile(dir.file("elsewhere/settings")), c.content);
            EXPECT_EQ(entriesOf(dir.file("elsewhere")), std::vector<std::string>{"settings"});
        } else {
            EXPECT_EQ(entriesOf(dir.file("elsewhere")), std::vector<std::string>{});
        }
        EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"elsewhere", "link"}));
    }
}

// A user attribute and an access list (setfattr -n user.note, setfacl -m
// u:nobody:rw) stay with the file through every save, and through a failed
// one with its old content; so do many attributes, whose names take more room
// than most files need.
TEST(FilesystemTest, ExtendedAttributesAndTheAccessListAreKept) {
    TempDir probe;
    if (!TestSupport::keepsAttributes(probe.path()))
        GTEST_SKIP() << "the file system of " << probe.path() << " keeps no user attributes or access lists";
    const std::string list = TestSupport::accessListFor(65534);
    // Their names take some 1,000 bytes; ext4 keeps a block's worth per file.
    constexpr int MANY_ATTRIBUTES = 40;
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("file", OLD_CONTENT);
        const std::string path = dir.file("file");
        ASSERT_EQ(0, setxattr(path.c_str(), "user.note", "kept", 4, 0));
        ASSERT_EQ(0, setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0));
        for (int i = 0; i < MANY_ATTRIBUTES; ++i) {
            const std::string name = "user.attribute number " + std::to_string(i);
            ASSERT_EQ(0, setxattr(path.c_str(), name.c_str(), name.data(), name.size(), 0));
        }
        const int mode = modeOf(path);
        EXPECT_EQ(saveUnderLimit(path, c), c.status);
        EXPECT_EQ(TestSupport::readFile(path), contentAfter(c));
        EXPECT_EQ(TestSupport::attributeOf(path, "user.note"), "kept");
        EXPECT_EQ(TestSupport::attributeOf(path, "system.posix_acl_access"), list);
        for (int i = 0; i < MANY_ATTRIBUTES; ++i) {
            const std::string name = "user.attribute number " + std::to_string(i);
            EXPECT_EQ(TestSupport::attributeOf(path, name.c_str()), name);
        }
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"file"});
    }
}

// A folder's default access list goes to every file made in it; a file whose
// own list was taken away does not get one back from its save.
TEST(FilesystemTest, ASaveTakesNoAttributeTheFileHadNot) {
    TempDir dir;
    if (!TestSupport::keepsAttributes(dir.path()))
        GTEST_SKIP() << "the file system of " << dir.path() << " keeps no user attributes or access lists";
    const std::string list = TestSupport::accessListFor(65534);
    ASSERT_EQ(0, setxattr(dir.path().c_str(), "system.posix_acl_default", list.data(), list.size(), 0));
    dir.write("file", OLD_CONTENT);
    ASSERT_EQ(TestSupport::attributeOf(dir.file("file"), "system.posix_acl_access"), list);
    ASSERT_EQ(0, removexattr(dir.file("file").c_str(), "system.posix_acl_access"));
    ASSERT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}), WriteStatus::Ok);
    EXPECT_EQ(TestSupport::readFile(dir.file("file")), "new");
    EXPECT_EQ(TestSupport::attributeOf(dir.file("file"), "system.posix_acl_access"), "-");
}

namespace {

// Saves over the file in a child that the file size limit's signal kills
// part-way through writing in place (a power loss or SIGKILL alike), so that
// the backup stays; true when it was killed so.
bool saveKilledPartWay(const std::string& path, const std::string& content) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {100 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        Engine::IO::replaceRegularFile(path, {{content.data(), content.size()}});
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

} // namespace

// The backup's file takes the folder's default access list as any new file
// does (setfacl -d -m u:2003:rwx), and the file's mode would then open the
// list's mask to that user: the backup keeps no list, so it is no more open
// than the file.
TEST(FilesystemTest, TheBackupTakesNoAccessListFromItsFolder) {
    TempDir probe;
    if (!TestSupport::keepsAttributes(probe.path()))
        GTEST_SKIP() << "the file system of " << probe.path() << " keeps no user attributes or access lists";
    const std::string list = TestSupport::accessListFor(2003);
    const std::string content(1000000, 'n');
    struct Case {
        const char* name;
        bool listOfItsOwn;
        int backupMode;
    } cases[] = {
        {"a file with no list of its own: the backup takes its mode", false, 0640},
        {"a file with a list of its own: the backup is its owner's alone", true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ASSERT_EQ(0, setxattr(dir.path().c_str(), "system.posix_acl_default", list.data(), list.size(), 0));
        dir.write("file", OLD_CONTENT);
        if (!c.listOfItsOwn) {
            ASSERT_EQ(0, removexattr(dir.file("file").c_str(), "system.posix_acl_access"));
        }
        ASSERT_EQ(0, chmod(dir.file("file").c_str(), 0640));
        ASSERT_EQ(0, link(dir.file("file").c_str(), dir.file("second").c_str()));
        ASSERT_TRUE(saveKilledPartWay(dir.file("file"), content));
        EXPECT_EQ(TestSupport::backupContent(dir.file(".file~")), OLD_CONTENT);
        EXPECT_EQ(modeOf(dir.file(".file~")), c.backupMode);
        EXPECT_EQ(TestSupport::attributeOf(dir.file(".file~"), "system.posix_acl_access"), "-");
    }
}

// Names that share their first 253 bytes, the most of a name that its
// backup's name can keep whole (the system takes 255 bytes), each get a backup
// of their own, so that a killed save of one keeps no other from being saved.
// A name that fits keeps its backup's name plain, as ".imgui.ini~".
TEST(FilesystemTest, EveryNameHasABackupOfItsOwn) {
    const std::string stem(253, 'n');
    const std::string names[] = {stem, stem + "a", stem + "ab", stem + "ac"};
    const std::string content(1000000, 'x');
    TempDir dir;
    std::vector<std::string> olds;
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i].size());
        olds.push_back("old content of name " + std::to_string(i));
        dir.write(names[i], olds.back());
        ASSERT_EQ(0, link(dir.file(names[i]).c_str(), dir.file("second " + std::to_string(i)).c_str()));
        EXPECT_TRUE(saveKilledPartWay(dir.file(names[i]), content));
    }
    std::vector<std::string> kept;
    for (const std::string& name : entriesOf(dir.path())) {
        if (name[0] == '.') {
            EXPECT_EQ(name.back(), '~') << name;
            kept.push_back(TestSupport::backupContent(dir.file(name)));
        }
    }
    EXPECT_EQ(sorted(kept), olds);
    EXPECT_EQ(TestSupport::backupContent(dir.file("." + stem + "~")), olds[0]);
}

namespace {

// Files planted beside a file where a save of it looks for its own: a regular
// file, a link to "elsewhere", a FIFO, a second name of "elsewhere", and a
// regular file of another user's (which only the superuser can make).
enum class Planted { REGULAR, LINK, LINK_TO_NOTHING, FIFO, TWO_NAMES, ANOTHER_USERS };

// Makes the planted file under the name; 0, or -1 when it could not be made.
int plant(const TempDir& dir, Planted kind, const std::string& name) {
    const std::string path = dir.file(name);
    switch (kind) {
    case Planted::REGULAR:
        dir.write(name, "planted");
        return 0;
    case Planted::LINK:
        return symlink("elsewhere", path.c_str());
    case Planted::LINK_TO_NOTHING:
        return symlink("nowhere", path.c_str());
    case Planted::FIFO:
        return mkfifo(path.c_str(), 0600);
    case Planted::TWO_NAMES:
        return link(dir.file("elsewhere").c_str(), path.c_str());
    case Planted::ANOTHER_USERS:
        dir.write(name, "planted");
        return chown(path.c_str(), 65534, 65534);
    }
    return -1;
}

} // namespace

// What is at the backup's name and was not left by a save of this program (a
// link, a FIFO, a file of two names, another user's file) is never read,
// rolled back or removed: the save is refused, naming it, and it stays as it was.
TEST(FilesystemTest, ASaveLeavesWhatItDidNotLeaveAtTheBackupsName) {
    struct Case {
        const char* name;
        Planted kind;
    } cases[] = {
        {"a link to another file", Planted::LINK},
        {"a link to nothing", Planted::LINK_TO_NOTHING},
        {"a FIFO", Planted::FIFO},
        {"a file of two names", Planted::TWO_NAMES},
        {"another user's file", Planted::ANOTHER_USERS},
    };
    bool skipped = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Planted::ANOTHER_USERS && geteuid() != 0) {
            skipped = true;
            continue;
        }
        TempDir dir;
        makeFileOfTwoNames(dir, "file", OLD_CONTENT);
        dir.write("elsewhere", "kept");
        const std::string backup = dir.file(".file~");
        ASSERT_EQ(0, plant(dir, c.kind, ".file~"));
        const struct stat before = statusOf(backup);
        const std::vector<std::string> names = entriesOf(dir.path());
        std::string left;
        EXPECT_EQ(Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}, &left), WriteStatus::StaleBackup);
        EXPECT_EQ(left, backup);
        const struct stat after = statusOf(backup);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(TestSupport::readFile(dir.file("second")), OLD_CONTENT);
        EXPECT_EQ(TestSupport::readFile(dir.file("elsewhere")), "kept");
        EXPECT_EQ(entriesOf(dir.path()), names);
    }
    if (skipped)
        GTEST_SKIP() << "the row of another user's backup takes the superuser, who can give a file away";
}

namespace {

// Runs the call in a child on what stands for a file system without unnamed
// files (O_TMPFILE); the call's result is the child's exit status.
int withoutUnnamedFiles(const std::function<int()>& call) {
    return TestSupport::inChild(TestSupport::refuseUnnamedFiles, call);
}

// The folder's path with every link followed, as the system tells open files.
std::string realPathOf(const std::string& folder) {
    char* real = realpath(folder.c_str(), nullptr);
    const std::string path = real ? real : folder;
    std::free(real);
    return path;
}

// Whether the process holds a file in the folder that is not one of the
// names given: the backup's file while it is made, named or not.
bool holdsAnotherFile(pid_t pid, const std::string& folder, const std::vector<std::string>& names) {
    const std::string open = "/proc/" + std::to_string(pid) + "/fd/";
    for (const std::string& fd : entriesOf(open)) {
        char to[4096];
        const ssize_t size = readlink((open + fd).c_str(), to, sizeof to);
        const std::string path(to, size > 0 ? static_cast<size_t>(size) : 0);
        if (path.rfind(folder + "/", 0) == 0 &&
            std::find(names.begin(), names.end(), path.substr(folder.size() + 1)) == names.end())
            return true;
    }
    return false;
}

} // namespace

// A save killed while it copies the file's old content to the backup (at each
// system call from the backup file's open to its naming) leaves the file
// whole and no temporary file: the backup's file has no name until it is
// whole. Where the file system has no unnamed files the temporary keeps a
// name, and the next save of the file removes it.
TEST(FilesystemTest, ASaveKilledWhileItCopiesTheBackupLeavesNoTemporary) {
    std::string old(256 << 10, 'o');
    for (size_t at = 0; at < old.size(); at += 4096)
        old[at] = static_cast<char>(at >> 12);
    const std::string content(1000, 'n');
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed files" : "no unnamed files");
        int points = 0;
        for (int point = 0; point < 1000; ++point) {
            SCOPED_TRACE("kill point " + std::to_string(point));
            TempDir dir;
            makeFileOfTwoNames(dir, "file", old);
            const std::string folder = realPathOf(dir.path());
            int seen = 0;
            // Once named, the backup is whole: the save holds it again later, to remove it.
            bool named = false;
            const int status = TestSupport::runKilledWhere(
                [&] {
                    if (!unnamed && !TestSupport::refuseUnnamedFiles())
                        _exit(100);
                    Engine::IO::replaceRegularFile(dir.file("file"), {{content.data(), content.size()}});
                },
                [&](pid_t pid, long) {
                    named = named || access(dir.file(".file~").c_str(), F_OK) == 0;
                    const bool copying = !named && holdsAnotherFile(pid, folder, {"file", "second"});
                    return copying && seen++ == point;
                });
            if (status == TestSupport::NOT_TRACED)
                GTEST_SKIP() << "this system lets no child process be traced (ptrace)";
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                break;
            }
            ++points;
            EXPECT_EQ(TestSupport::readFile(dir.file("second")), old);
            const std::vector<std::string> names = entriesOf(dir.path());
            EXPECT_EQ(names.size(), unnamed ? 2u : 3u) << testing::PrintToString(names);
            const auto save = [&] {
                return Engine::IO::replaceRegularFile(dir.file("file"), {{content.data(), content.size()}}) ==
                               WriteStatus::Ok
                           ? 0
                           : 1;
            };
            EXPECT_EQ(unnamed ? save() : withoutUnnamedFiles(save), 0);
            EXPECT_EQ(TestSupport::readFile(dir.file("second")), content);
            EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"file", "second"}));
        }
        EXPECT_GT(points, 0);
    }
}

// Where the file system has no unnamed files, a save removes only what a save
// of that file left whose process is gone: regular files of one name of this
// user's, named as its temporary files are.
TEST(FilesystemTest, ASaveRemovesOnlyTheTemporariesThatDeadSavesOfTheFileLeft) {
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(getpid());
    struct Case {
        std::string name;
        Planted kind;
        bool removed;
    } cases[] = {
        {".file." + dead + "-1.tmp", Planted::REGULAR, true},
        {".file." + dead + "-22.tmp", Planted::REGULAR, true},
        {".file." + alive + "-1.tmp", Planted::REGULAR, false},
        {".other." + dead + "-1.tmp", Planted::REGULAR, false},
        {".file." + dead + "-1.tmp~", Planted::REGULAR, false},
        {".file." + dead + "-x.tmp", Planted::REGULAR, false},
        {".file." + dead + ".tmp", Planted::REGULAR, false},
        {".file.-" + dead + "-1.tmp", Planted::REGULAR, false},
        {".file." + dead + "-2.tmp", Planted::LINK, false},
        {".file." + dead + "-3.tmp", Planted::FIFO, false},
        {".file." + dead + "-4.tmp", Planted::TWO_NAMES, false},
        {".file." + dead + "-5.tmp", Planted::ANOTHER_USERS, false},
    };
    TempDir dir;
    makeFileOfTwoNames(dir, "file", OLD_CONTENT);
    dir.write("elsewhere", "kept");
    std::vector<std::string> kept = {"elsewhere", "file", "second"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == Planted::ANOTHER_USERS && geteuid() != 0)
            continue;
        ASSERT_EQ(0, plant(dir, c.kind, c.name));
        if (!c.removed)
            kept.push_back(c.name);
    }
    EXPECT_EQ(0, withoutUnnamedFiles([&] {
        return Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}}) == WriteStatus::Ok ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(dir.file("second")), "new");
    EXPECT_EQ(TestSupport::readFile(dir.file("elsewhere")), "kept");
    EXPECT_EQ(entriesOf(dir.path()), sorted(kept));
}

namespace {

// What holds a second name of the file at the backup's name: a save killed
// after it gave the backup its own name as a second one of its temporary
// file, before it removed that; a name planted as a dead save of the file
// would leave it; one of another file's pattern, or of a live process; a
// dead save's name of another file of two names; and the planted dead
// save's name beside a third name.
enum class SecondName { KILLED, DEAD_SAVES, OTHER_PATTERN, LIVE_SAVES, OTHER_FILE, THIRD_NAME };

bool isLink(long call) {
#ifdef SYS_link
    if (call == SYS_link)
        return true;
#endif
    return call == SYS_linkat;
}

bool isUnlink(long call) {
#ifdef SYS_unlink
    if (call == SYS_unlink)
        return true;
#endif
    return call == SYS_unlinkat;
}

// Saves the file in place where the backup takes its name as a second one,
// and kills the save before it removes the temporary name; false when the
// save could not be traced or was not killed there.
bool killBetweenTheBackupsNames(const TempDir& dir) {
    bool linked = false;
    const int status = TestSupport::runKilledWhere(
        [&] {
            if (!refuseUnnamedFilesAndRenameWithoutReplace())
                _exit(100);
            Engine::IO::replaceRegularFile(dir.file("file"), {{"new", 3}});
        },
        [&](pid_t, long call) {
            linked = linked || isLink(call);
            return linked && isUnlink(call);
        });
    return status != TestSupport::NOT_TRACED && WIFSIGNALED(status);
}

// Makes "file" of two names, "elsewhere", and what the case leaves beside
// them; the names of all, none when what it leaves could not be made.
std::optional<std::vector<std::string>> leaveSecondName(const TempDir& dir, SecondName kind, const std::string& dead) {
    const std::string file = dir.file("file");
    const std::string backup = dir.file(".file~");
    dir.write("elsewhere", "kept");
    if (kind == SecondName::KILLED) {
        if (!writeNewFile(file, OLD_CONTENT) || link(file.c_str(), dir.file("second").c_str()) != 0 ||
            !killBetweenTheBackupsNames(dir))
            return std::nullopt;
        struct stat info {};
        if (lstat(backup.c_str(), &info) != 0 || info.st_nlink != 2)
            return std::nullopt;
        return entriesOf(dir.path());
    }
    if (!writeNewFile(file, "part new") || link(file.c_str(), dir.file("second").c_str()) != 0 ||
        !TestSupport::plantBackup(file, backup, OLD_CONTENT))
        return std::nullopt;
    const std::string alive = std::to_string(getpid());
    const std::string second = kind == SecondName::OTHER_PATTERN ? ".other." + dead + "-1.tmp"
                               : kind == SecondName::LIVE_SAVES  ? ".file." + alive + "-1.tmp"
                                                                 : ".file." + dead + "-1.tmp";
    const std::string secondOf = kind == SecondName::OTHER_FILE ? dir.file("elsewhere") : backup;
    if (link(secondOf.c_str(), dir.file(second).c_str()) != 0)
        return std::nullopt;
    const bool third = kind == SecondName::OTHER_FILE || kind == SecondName::THIRD_NAME;
    if (third && link(backup.c_str(), dir.file("planted").c_str()) != 0)
        return std::nullopt;
    return entriesOf(dir.path());
}

} // namespace

// Where the file system cannot rename without replacing, a save in place
// gives its backup its name as a second one of its temporary file, and then
// removes that. A save killed between the two leaves a backup of two names,
// which is no backup and would refuse every later save of the file: the next
// save or load removes the temporary name, whose save is dead, and the
// backup is then rolled back as any other. A second name that is not the
// dead save's of this file (another file's pattern, a live process's, a name
// of another file, one beside a third name) is left alone, and the backup
// with it: the save is refused, naming it, and the load reads the file as it is.
TEST(FilesystemTest, ABackupLeftWithItsTemporaryNameIsRolledBackOnceThatNameGoes) {
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    struct Case {
        const char* name;
        SecondName kind;
        bool rolledBack;
    } cases[] = {
        {"killed between the backup's two names", SecondName::KILLED, true},
        {"a dead save's name of this file", SecondName::DEAD_SAVES, true},
        {"another file's pattern", SecondName::OTHER_PATTERN, false},
        {"a live process's save", SecondName::LIVE_SAVES, false},
        {"a dead save's name of another file", SecondName::OTHER_FILE, false},
        {"a dead save's name beside a third", SecondName::THIRD_NAME, false},
    };
    for (const Case& c : cases) {
        for (bool load : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (load ? ", then a load" : ", then a save"));
            TempDir dir;
            const std::optional<std::vector<std::string>> left = leaveSecondName(dir, c.kind, std::to_string(gone));
            ASSERT_TRUE(left) << "what the case leaves could not be made (a save killed takes ptrace and seccomp)";
            const std::string before = TestSupport::readFile(dir.file("file"));
            if (load) {
                EXPECT_EQ(loadWhole(dir.file("file")), c.rolledBack ? OLD_CONTENT : before);
            } else {
                const int saved = TestSupport::inChild(refuseUnnamedFilesAndRenameWithoutReplace, [&] {
                    std::string named;
                    const WriteStatus status = Engine::IO::replaceRegularFile(dir.file("file"), {{"newer", 5}}, &named);
                    if (status == WriteStatus::Ok)
                        return 0;
                    return status == WriteStatus::StaleBackup && named == dir.file(".file~") ? 1 : 2;
                });
                ASSERT_NE(saved, TestSupport::NOT_MOUNTED) << "no system call filter can be set here";
                EXPECT_EQ(saved, c.rolledBack ? 0 : 1) << "0: saved, 1: refused naming the backup, 2: else";
                EXPECT_EQ(TestSupport::readFile(dir.file("second")), c.rolledBack ? "newer" : before);
            }
            EXPECT_EQ(entriesOf(dir.path()),
                      c.rolledBack ? (std::vector<std::string>{"elsewhere", "file", "second"}) : *left);
            if (!c.rolledBack) {
                EXPECT_EQ(TestSupport::backupContent(dir.file(".file~")), OLD_CONTENT);
            }
        }
    }
}

// A file bind-mounted onto the folder, as a container or sandbox hands one
// over, cannot be renamed over (EBUSY): it is written in place, whole or not at
// all, and the folder keeps no temporary.
TEST(FilesystemTest, ABindMountedFileIsWrittenInPlaceWholeOrNotAtAll) {
    {
        TempDir probe;
        probe.write("source", "");
        probe.write("target", "");
        if (TestSupport::withBindMount(probe.file("source"), probe.file("target"), [] { return 0; }) != 0)
            GTEST_SKIP() << "no bind mount can be made here (it takes the superuser and a mount namespace)";
    }
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("handed over", OLD_CONTENT);
        dir.write("file", "under the mount");
        const std::string path = dir.file("file");
        const int status = TestSupport::withBindMount(dir.file("handed over"), path, [&] {
            const int saved = static_cast<int>(saveUnderLimit(path, c));
            // What the folder holds while the mount is there: no temporary.
            return entriesOf(dir.path()) == std::vector<std::string>{"file", "handed over"} ? saved : 100;
        });
        EXPECT_EQ(status, static_cast<int>(c.status));
        EXPECT_EQ(TestSupport::readFile(dir.file("handed over")), contentAfter(c));
        EXPECT_EQ(TestSupport::readFile(path), "under the mount");
    }
}

// The file keeps its mode (and, where the system lets the user give it, its
// owner); a new file takes 0666 less the umask, as the C library gives it.
TEST(FilesystemTest, SavesKeepTheModeAndNewFilesTakeTheUmask) {
    for (mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TestSupport::Umask umask(mask);
        TempDir dir;
        for (bool append : {false, true}) {
            const std::string path = dir.file(append ? "appended" : "replaced");
            ASSERT_TRUE(Engine::IO::writeRegularFile(path, "a", 1, append));
            EXPECT_EQ(modeOf(path), int(0666 & ~mask));
            for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0666)}) {
                ASSERT_EQ(0, chmod(path.c_str(), mode));
                ASSERT_TRUE(Engine::IO::writeRegularFile(path, "b", 1, append));
                EXPECT_EQ(modeOf(path), int(mode));
            }
        }
    }
}

TEST(FilesystemTest, ReplaceKeepsTheOwnerWhereItMayBeGiven) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another user";
    TempDir dir;
    dir.write("theirs", "old");
    ASSERT_EQ(0, chown(dir.file("theirs").c_str(), 65534, 65534));
    ASSERT_TRUE(Engine::IO::writeRegularFile(dir.file("theirs"), "new", 3, false));
    struct stat info {};
    ASSERT_EQ(0, stat(dir.file("theirs").c_str(), &info));
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(TestSupport::readFile(dir.file("theirs")), "new");
}

namespace {

// Runs the call as an ordinary user: the superuser may write anything, so
// for it the call runs in a child that takes the user "nobody". The call's
// result is its exit status.
int asOrdinaryUser(const std::function<int()>& call) {
    if (geteuid() != 0)
        return call();
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(call());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 101;
    return WEXITSTATUS(status);
}

} // namespace

// A file made read-only is not replaced, even in a folder the user may write;
// a writable file that may not be replaced (in a read-only folder, or another
// user's in a sticky one) is written in place, as it always was.
TEST(FilesystemTest, ReplaceHonoursWhatTheUserMayWrite) {
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
    ASSERT_EQ(0, mkdir(dir.file("closed").c_str(), 0777));
    dir.write("kept", "kept");
    dir.write("closed/open", "old");
    ASSERT_EQ(0, chmod(dir.file("kept").c_str(), 0444));
    ASSERT_EQ(0, chmod(dir.file("closed/open").c_str(), 0666));
    ASSERT_EQ(0, chmod(dir.file("closed").c_str(), 0555));
    EXPECT_EQ(0, asOrdinaryUser([&] {
        return Engine::IO::replaceRegularFile(dir.file("kept"), {{"new", 3}}) == WriteStatus::Unopenable ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(dir.file("kept")), "kept");
    EXPECT_EQ(0, asOrdinaryUser([&] {
        return Engine::IO::replaceRegularFile(dir.file("closed/open"), {{"new", 3}}) == WriteStatus::Ok ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(dir.file("closed/open")), "new");
    EXPECT_EQ(entriesOf(dir.file("closed")), std::vector<std::string>{"open"});
    EXPECT_EQ(0, asOrdinaryUser([&] {
        return Engine::IO::replaceRegularFile(dir.file("closed/missing"), {{"new", 3}}) == WriteStatus::Unopenable
                   ? 0
                   : 1;
    }));
    chmod(dir.file("closed").c_str(), 0755);
    // A folder for everyone with the sticky bit, as /tmp: another user's file
    // there may be written but not replaced.
    ASSERT_EQ(0, mkdir(dir.file("sticky").c_str(), 0777));
    ASSERT_EQ(0, chmod(dir.file("sticky").c_str(), 01777));
    dir.write("sticky/shared", "old");
    ASSERT_EQ(0, chmod(dir.file("sticky/shared").c_str(), 0666));
    EXPECT_EQ(0, asOrdinaryUser([&] {
        return Engine::IO::replaceRegularFile(dir.file("sticky/shared"), {{"new", 3}}) == WriteStatus::Ok ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(dir.file("sticky/shared")), "new");
    EXPECT_EQ(entriesOf(dir.file("sticky")), std::vector<std::string>{"shared"});
    // Another user's file that this one may write, in a folder it may write: a
    // replacement would be this user's, so the file is written in place and
    // stays the other's. Only the superuser has another user to be.
    if (geteuid() != 0)
        return;
    dir.write("others", "old");
    ASSERT_EQ(0, chmod(dir.file("others").c_str(), 0666));
    const struct stat owner = statusOf(dir.file("others"));
    EXPECT_EQ(0, asOrdinaryUser([&] {
        return Engine::IO::replaceRegularFile(dir.file("others"), {{"new", 3}}) == WriteStatus::Ok ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(dir.file("others")), "new");
    EXPECT_EQ(statusOf(dir.file("others")).st_uid, owner.st_uid);
    EXPECT_EQ(statusOf(dir.file("others")).st_ino, owner.st_ino);
}

namespace {

// Two players who share a group, and the group.
constexpr uid_t PLAYER_A = 2001;
constexpr uid_t PLAYER_B = 2002;
constexpr gid_t SHARED_GROUP = 2003;

// Takes the player's user, with its own group and the shared one; false
// where that cannot be done.
bool becomePlayer(uid_t player) {
    const gid_t groups[] = {SHARED_GROUP};
    return setgroups(1, groups) == 0 && setgid(player) == 0 && setuid(player) == 0;
}

// Runs the call as the player in a child; its result is the child's exit status.
int asPlayer(uid_t player, const std::function<int()>& call) {
    return TestSupport::inChild([player] { return becomePlayer(player); }, call);
}

} // namespace

// In a folder that a group shares (setgid, sticky, group-writable), player B
// saves player A's settings (mode 664, of the group) in place and is killed
// at the removal of the backup. B cannot give the backup to A, so it is B's,
// in the file's group and mode: A's loads roll the settings back from it
// (A may write the file) though A may not remove it there, A's saves go on
// and leave it out of date, and B's next save takes its name.
TEST(FilesystemTest, ASharedFolderRollsBackTheBackupThatAnotherPlayersKilledSaveLeft) {
    if (geteuid() != 0)
        GTEST_SKIP() << "two players of a shared group take the superuser, who can become them";
    TempDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    const std::string folder = dir.file("shared");
    const std::string file = folder + "/imgui.ini";
    const std::string backup = folder + "/.imgui.ini~";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0775));
    ASSERT_EQ(0, chown(folder.c_str(), 0, SHARED_GROUP));
    ASSERT_EQ(0, chmod(folder.c_str(), 03775));
    const std::string old = pattern(3000, 'a');
    const std::string ofB = pattern(2000, 'b');
    const std::string ofA = pattern(1000, 'c');
    ASSERT_EQ(0, asPlayer(PLAYER_A, [&] {
        TestSupport::Umask mask(0002);
        return Engine::IO::replaceRegularFile(file, {{old.data(), old.size()}}) == WriteStatus::Ok ? 0 : 1;
    }));
    ASSERT_EQ(modeOf(file), 0664);
    const int status = TestSupport::runKilledWhere(
        [&] {
            if (!becomePlayer(PLAYER_B))
                _exit(100);
            Engine::IO::replaceRegularFile(file, {{ofB.data(), ofB.size()}});
        },
        [&](pid_t, long call) { return (call == SYS_unlink || call == SYS_unlinkat) && isThere(backup); });
    if (status == TestSupport::NOT_TRACED)
        GTEST_SKIP() << "this system lets no child process be traced (ptrace)";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const struct stat left = statusOf(backup);
    EXPECT_EQ(left.st_uid, PLAYER_B);
    EXPECT_EQ(left.st_gid, SHARED_GROUP);
    EXPECT_EQ(left.st_mode & 07777, 0664u);
    EXPECT_EQ(TestSupport::backupContent(backup), old);
    // A's load gives the whole old settings; B's backup stays, A's to leave.
    EXPECT_EQ(0, asPlayer(PLAYER_A, [&] {
        std::string text;
        return Engine::IO::readRegularFile(file, text, 1 << 20) == ReadStatus::Ok && text == old ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(file), old);
    EXPECT_TRUE(isThere(backup));
    EXPECT_EQ(0, asPlayer(PLAYER_A, [&] {
        const bool saved = Engine::IO::replaceRegularFile(file, {{ofA.data(), ofA.size()}}) == WriteStatus::Ok;
        std::string text;
        return saved && Engine::IO::readRegularFile(file, text, 1 << 20) == ReadStatus::Ok && text == ofA ? 0 : 1;
    }));
    EXPECT_EQ(statusOf(file).st_uid, PLAYER_A);
    EXPECT_EQ(TestSupport::backupContent(backup), old);
    EXPECT_EQ(0, asPlayer(PLAYER_B, [&] {
        return Engine::IO::replaceRegularFile(file, {{ofB.data(), ofB.size()}}) == WriteStatus::Ok ? 0 : 1;
    }));
    EXPECT_EQ(TestSupport::readFile(file), ofB);
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"imgui.ini"});
}

TEST(FilesystemTest, ReplaceRefusesWhatIsNoFileToWrite) {
    TempDir dir;
    ASSERT_EQ(0, symlink("loop", dir.file("loop").c_str()));
    const std::string cases[] = {"", dir.path(), dir.path() + "/", dir.file("loop"), dir.file("no/such/file"),
                                 "/dev/null"};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Engine::IO::replaceRegularFile(path, {{"x", 1}}), WriteStatus::Unopenable);
    }
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"loop"});
}

// A regular file that never ends and has nothing to give yet (/proc/kmsg) made
// every reader wait for ever. Reading it here would take the kernel's messages
// off their queue, so a non-blocking pipe stands in for it below the check of
// the file's kind, where the readers' loop sees the same EAGAIN.
TEST(FilesystemTest, AReadThatWouldWaitEndsTheReadAsAFailure) {
    struct Case {
        const char* name;
        std::string written;
        bool writerStays;
        uint64_t bound;
        ReadStatus status;
        std::string text;
    } cases[] = {
        {"nothing yet, writer still there", "", true, 1 << 20, ReadStatus::ReadFailed, ""},
        {"some bytes, then nothing yet", "abc", true, 1 << 20, ReadStatus::ReadFailed, ""},
        {"some bytes, then the end", "abc", false, 1 << 20, ReadStatus::Ok, "abc"},
        {"more than the bound", "abcd", false, 3, ReadStatus::TooLarge, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(0, pipe2(ends, O_NONBLOCK | O_CLOEXEC));
        ASSERT_EQ(write(ends[1], c.written.data(), c.written.size()), ssize_t(c.written.size()));
        if (!c.writerStays)
            close(ends[1]);
        std::string text;
        const TestSupport::IoCount before = TestSupport::threadIo();
        EXPECT_EQ(Engine::IO::readDescriptor(ends[0], text, c.bound), c.status);
        // Nothing yet is the end of the reading, not a wait: no read is tried again and again.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.readCalls, 3u) << io;
        EXPECT_EQ(text, c.text);
        close(ends[0]);
        if (c.writerStays)
            close(ends[1]);
    }
}

// The readers above the loop (the whole-file readers, and every reader of an
// opened file: vertex files, packs, pictures, sounds) read from a descriptor
// that stays non-blocking.
TEST(FilesystemTest, OpenedFilesStayNonBlocking) {
    TempDir dir;
    dir.write("f", "abc");
    std::FILE* file = Engine::IO::openRegularFile(dir.file("f"));
    ASSERT_NE(file, nullptr);
    EXPECT_NE(fcntl(fileno(file), F_GETFL) & O_NONBLOCK, 0);
    char bytes[4] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 3u);
    EXPECT_STREQ(bytes, "abc");
    std::fclose(file);
}

// Of a longer file the last bytes are read, and the caller is told.
TEST(FilesystemTest, TailReadGivesTheLastBytesUpToTheBound) {
    TempDir dir;
    dir.write("ten", "0123456789");
    struct Case {
        const char* name;
        std::string path;
        uint64_t bound;
        ReadStatus status;
        std::string text;
        bool cut;
    } cases[] = {
        {"shorter than the bound", dir.file("ten"), 11, ReadStatus::Ok, "0123456789", false},
        {"exactly the bound", dir.file("ten"), 10, ReadStatus::Ok, "0123456789", false},
        {"one byte over", dir.file("ten"), 9, ReadStatus::Ok, "123456789", true},
        {"far over", dir.file("ten"), 2, ReadStatus::Ok, "89", true},
        {"missing", dir.file("missing"), 10, ReadStatus::Unopenable, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "left over";
        bool cut = !c.cut;
        EXPECT_EQ(Engine::IO::readRegularFileTail(c.path, text, c.bound, cut), c.status);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(cut, c.cut);
    }
    // A file that reports no size (the environment does not change while the
    // process runs) is read to its end, and its last bytes are kept; one that
    // gives more than twice the bound, as one that never ends would, is too large.
    std::string whole;
    ASSERT_EQ(Engine::IO::readRegularFile("/proc/self/environ", whole, 1 << 20), ReadStatus::Ok);
    ASSERT_GE(whole.size(), 3u);
    std::string text;
    bool cut = false;
    ASSERT_EQ(Engine::IO::readRegularFileTail("/proc/self/environ", text, whole.size() - 1, cut), ReadStatus::Ok);
    EXPECT_TRUE(cut);
    EXPECT_EQ(text, whole.substr(1));
    EXPECT_EQ(Engine::IO::readRegularFileTail("/proc/self/environ", text, whole.size() / 3, cut),
              ReadStatus::TooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(cut);
}

// A sparse file is regular and its tail is read where it lies, without the rest.
TEST(FilesystemTest, TailReadOfAHugeFileReadsOnlyItsTail) {
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        kind.make(dir.file("f"));
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        const TestSupport::IoCount before = TestSupport::threadIo();
        std::string text;
        bool cut = false;
        EXPECT_EQ(Engine::IO::readRegularFileTail(dir.file("f"), text, 1 << 20, cut),
                  regular ? ReadStatus::Ok : ReadStatus::Unopenable);
        EXPECT_EQ(text.size(), regular ? size_t(1) << 20 : 0u);
        EXPECT_EQ(cut, regular);
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, (regular ? 1u << 20 : 0u) + (64u << 10)) << io;
    }
}
