#include "engine/io/filesystem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

using Engine::IO::ReadStatus;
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
        std::FILE* appending = Engine::IO::openRegularFileForAppend(path);
        EXPECT_EQ(reading != nullptr, regular);
        EXPECT_EQ(appending != nullptr, regular);
        if (reading) {
            EXPECT_EQ(Engine::IO::fileSize(reading), int64_t(64) << 30);
        }
        std::string text = "left over";
        EXPECT_EQ(Engine::IO::readRegularFile(path, text, 1 << 20),
                  regular ? ReadStatus::TooLarge : ReadStatus::Unopenable);
        EXPECT_TRUE(text.empty());
        // Last, as it empties a regular file.
        std::FILE* writing = Engine::IO::openRegularFileForWrite(path);
        EXPECT_EQ(writing != nullptr, regular);
        EXPECT_LT(secondsSince(start), 5.0);
        if (reading)
            std::fclose(reading);
        if (appending)
            std::fclose(appending);
        if (writing)
            std::fclose(writing);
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
    for (const char* line : {"one\n", "two\n"}) {
        std::FILE* file = Engine::IO::openRegularFileForAppend(path);
        ASSERT_NE(file, nullptr);
        std::fputs(line, file);
        std::fclose(file);
    }
    EXPECT_EQ(TestSupport::readFile(path), "one\ntwo\n");
}

TEST(FilesystemTest, WriteCreatesAndEmpties) {
    TempDir dir;
    const std::string path = dir.file("out");
    for (const char* text : {"first, longer\n", "second\n"}) {
        std::FILE* file = Engine::IO::openRegularFileForWrite(path);
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
        EXPECT_EQ(TestSupport::readFile(path), text);
    }
}
