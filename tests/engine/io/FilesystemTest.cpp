#include "engine/io/filesystem.h"

#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Engine::IO::ReadStatus;
using Engine::IO::WriteStatus;
using TestSupport::entriesOf;
using TestSupport::FileSizeLimit;
using TestSupport::modeOf;
using TestSupport::secondsSince;
using TestSupport::TempDir;

TEST(FilesystemTest, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir dir;
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("f" + std::to_string(index++));
        kind.make(path);
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        auto start = std::chrono::steady_clock::now();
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
        EXPECT_LT(secondsSince(start), 5.0);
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
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Engine::IO::readDescriptor(ends[0], text, c.bound), c.status);
        EXPECT_LT(secondsSince(start), 5.0);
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
        const auto start = std::chrono::steady_clock::now();
        std::string text;
        bool cut = false;
        EXPECT_EQ(Engine::IO::readRegularFileTail(dir.file("f"), text, 1 << 20, cut),
                  regular ? ReadStatus::Ok : ReadStatus::Unopenable);
        EXPECT_EQ(text.size(), regular ? size_t(1) << 20 : 0u);
        EXPECT_EQ(cut, regular);
        EXPECT_LT(secondsSince(start), 5.0);
    }
}
