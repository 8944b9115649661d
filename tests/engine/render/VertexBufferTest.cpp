// The vertex record and the vertex file; nothing here reaches GL.
#include "engine/render/Model.h"
#include "engine/render/Vertex.h"
#include "engine/render/VertexBuffer.h"

#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using Engine::Render::Vertex;
using Engine::Render::VertexBuffer;
using TestSupport::FileSizeLimit;
using TestSupport::LogCapture;
using TestSupport::peakMiB;
using TestSupport::TempDir;

// A vertex buffer's clear deletes its GL buffer: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<VertexBuffer> && !std::is_copy_assignable_v<VertexBuffer>);
// A model holds a vertex buffer and so cannot be copied either.
static_assert(!std::is_copy_constructible_v<Engine::Render::Model> && !std::is_copy_assignable_v<Engine::Render::Model>);

namespace {

Vertex numbered(int n) {
    Vertex vertex(n + 0.25f, n + 0.5f, n + 0.75f, n * 0.125f, n * 0.0625f);
    vertex.normal = Engine::Math::Vector(n, -n, 2 * n, 0);
    vertex.color = Engine::Math::Vector(0.1f * n, 0.2f, 0.3f, 1);
    return vertex;
}

// A vertex file that claims `count` vertices and holds `records` numbered ones.
std::string vertexFile(uint32_t count, size_t records) {
    std::string file(reinterpret_cast<const char*>(&count), sizeof(count));
    for (size_t i = 0; i < records; ++i) {
        const Vertex vertex = numbered(static_cast<int>(i));
        file.append(reinterpret_cast<const char*>(&vertex), sizeof(vertex));
    }
    return file;
}

TEST(VertexTest, RecordLayoutFeedsTheFiveAttributeLocations) {
    EXPECT_EQ(sizeof(Vertex), 80u);
    EXPECT_EQ(offsetof(Vertex, position), 0u);
    EXPECT_EQ(offsetof(Vertex, uv), 16u);
    EXPECT_EQ(offsetof(Vertex, normal), 32u);
    EXPECT_EQ(offsetof(Vertex, extra), 48u);
    EXPECT_EQ(offsetof(Vertex, color), 64u);

    const float blank[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    const Vertex empty;
    EXPECT_EQ(std::memcmp(&empty, blank, sizeof(blank)), 0);
    const float made[20] = {1, 2, 3, 0, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    const Vertex five(1, 2, 3, 4, 5);
    EXPECT_EQ(std::memcmp(&five, made, sizeof(made)), 0);
}

TEST(VertexBufferTest, FileRoundTripKeepsEveryByte) {
    TempDir dir;
    VertexBuffer buffer;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(buffer.add(numbered(i)));
    ASSERT_TRUE(buffer.save(dir.file("five.vb")));
    const std::string written = TestSupport::readFile(dir.file("five.vb"));
    ASSERT_EQ(written.size(), 404u);
    EXPECT_EQ(written.substr(0, 4), std::string("\x05\x00\x00\x00", 4));
    EXPECT_EQ(written, vertexFile(5, 5));
    EXPECT_EQ(buffer.getSize(), 5u);

    VertexBuffer loaded;
    ASSERT_TRUE(loaded.load(dir.file("five.vb")));
    EXPECT_EQ(loaded.getSize(), 5u);
    EXPECT_FALSE(loaded.isFinalized());
    ASSERT_TRUE(loaded.save(dir.file("again.vb")));
    EXPECT_EQ(TestSupport::readFile(dir.file("again.vb")), written);
}

TEST(VertexBufferTest, LoadReadsExactlyTheCountedRecords) {
    struct Case {
        const char* name;
        uint32_t count;
        size_t records;
    };
    const Case cases[] = {
        {"nothing after the records", 3, 3},
        {"bytes after the records are ignored", 2, 4},
        {"an empty file body", 0, 0},
        {"the largest accepted count", VertexBuffer::MAX_FILE_VERTICES, VertexBuffer::MAX_FILE_VERTICES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("in.vb", vertexFile(c.count, c.records));
        VertexBuffer buffer;
        LogCapture log;
        EXPECT_TRUE(buffer.load(dir.file("in.vb")));
        EXPECT_EQ(buffer.getSize(), c.count);
        EXPECT_TRUE(log.contains("INFO: VertexBuffer.load: Plik \"" + dir.file("in.vb") + "\" zawiera " +
                                 std::to_string(c.count) + " wierzcholkow"));
    }
}

TEST(VertexBufferTest, BadFilesAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::string content;
        bool exists;
        const char* line;
    };
    const Case cases[] = {
        {"count above the limit", vertexFile(VertexBuffer::MAX_FILE_VERTICES + 1, 1), true,
         "FAIL: VertexBuffer.load: Ponad 100'000 wierzcholkow wydaje sie malo prawdopodobne - przerywanie"},
        {"fewer records than counted", vertexFile(3, 2), true,
         "FAIL: VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\""},
        {"one byte short", vertexFile(1, 1).substr(0, 83), true,
         "FAIL: VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\""},
        {"a huge count with no records", std::string("\xff\xff\xff\xff", 4), true,
         "FAIL: VertexBuffer.load: Ponad 100'000"},
        {"no full count", std::string("\x01\x00", 2), true,
         "FAIL: VertexBuffer.load: Wystapil problem przy odczytywaniu z pliku \"{}\" (size)"},
        {"no file", "", false, "FAIL: VertexBuffer.load: Nie udalo sie otworzyc pliku \"{}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.exists)
            dir.write("bad.vb", c.content);
        VertexBuffer buffer;
        buffer.add(numbered(7));
        LogCapture log;
        EXPECT_FALSE(buffer.load(dir.file("bad.vb")));
        std::string line = c.line;
        const size_t field = line.find("{}");
        if (field != std::string::npos)
            line.replace(field, 2, dir.file("bad.vb"));
        EXPECT_TRUE(log.contains(line)) << log.text();
        // The vertex appended before is all the buffer holds, unchanged: a short
        // file is refused before the pending list is touched (with a count of 1,
        // a partial read would have overwritten that vertex in place).
        EXPECT_EQ(buffer.getSize(), 1u);
        ASSERT_TRUE(buffer.save(dir.file("after.vb")));
        std::string expected = vertexFile(1, 0);
        const Vertex seven = numbered(7);
        expected.append(reinterpret_cast<const char*>(&seven), sizeof(seven));
        EXPECT_EQ(TestSupport::readFile(dir.file("after.vb")), expected);
    }
}

TEST(VertexBufferTest, SaveReportsEveryFailure) {
    TempDir dir;
    VertexBuffer empty;
    {
        LogCapture log;
        EXPECT_FALSE(empty.save(dir.file("empty.vb")));
        EXPECT_TRUE(log.contains("WARN: VertexBuffer.save: Bufor jest pusty lub zamkniety"));
        EXPECT_FALSE(std::ifstream(dir.file("empty.vb")).good());
    }
    VertexBuffer buffer;
    buffer.add(numbered(1));
    {
        LogCapture log;
        EXPECT_FALSE(buffer.save(dir.file("no/such/folder.vb")));
        EXPECT_TRUE(log.contains("FAIL: VertexBuffer.save: Nie udalo sie otworzyc pliku \"" +
                                 dir.file("no/such/folder.vb") + "\""));
    }
    {
        // A device is no file to save into.
        LogCapture log;
        EXPECT_FALSE(buffer.save("/dev/full"));
        EXPECT_TRUE(log.contains("FAIL: VertexBuffer.save: Nie udalo sie otworzyc pliku \"/dev/full\""));
    }
    {
        // A full disk: with the file size limited, the writes fail as they would there.
        VertexBuffer large;
        for (int i = 0; i < 1000; ++i)
            large.add(numbered(i));
        FileSizeLimit limit(16 << 10);
        LogCapture log;
        EXPECT_FALSE(large.save(dir.file("full.vb")));
        EXPECT_TRUE(log.contains("FAIL: VertexBuffer.save: Wystapil problem przy zapisie do pliku \"" +
                                 dir.file("full.vb") + "\""))
            << log.text();
    }
}

// A save that fails (a full disk, made by a file size limit) leaves the old
// file exactly as it was, with nothing beside it; it used to be emptied first.
TEST(VertexBufferTest, AFailedSaveLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string old = vertexFile(3, 3);
    dir.write("old.vb", old);
    VertexBuffer large;
    for (int i = 0; i < 1000; ++i)
        large.add(numbered(i));
    {
        FileSizeLimit limit(16 << 10);
        LogCapture log;
        EXPECT_FALSE(large.save(dir.file("old.vb")));
        EXPECT_TRUE(log.contains("FAIL: VertexBuffer.save: Wystapil problem przy zapisie do pliku"));
    }
    EXPECT_EQ(TestSupport::readFile(dir.file("old.vb")), old);
    EXPECT_EQ(TestSupport::entriesOf(dir.path()), std::vector<std::string>{"old.vb"});
    ASSERT_TRUE(large.save(dir.file("old.vb")));
    EXPECT_EQ(TestSupport::readFile(dir.file("old.vb")).size(), 4u + 1000 * sizeof(Vertex));
}

// A link stays a link and the file keeps its mode; a new file takes the umask.
TEST(VertexBufferTest, SaveKeepsLinksAndModesAndNewFilesTakeTheUmask) {
    VertexBuffer buffer;
    buffer.add(numbered(1));
    for (mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TestSupport::Umask umask(mask);
        TempDir dir;
        ASSERT_TRUE(buffer.save(dir.file("new.vb")));
        EXPECT_EQ(TestSupport::modeOf(dir.file("new.vb")), int(0666 & ~mask));

        dir.write("real.vb", vertexFile(3, 3));
        ASSERT_EQ(0, chmod(dir.file("real.vb").c_str(), 0640));
        ASSERT_EQ(0, symlink("real.vb", dir.file("link.vb").c_str()));
        ASSERT_TRUE(buffer.save(dir.file("link.vb")));
        struct stat info {};
        ASSERT_EQ(0, lstat(dir.file("link.vb").c_str(), &info));
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(TestSupport::readFile(dir.file("real.vb")), TestSupport::readFile(dir.file("new.vb")));
        EXPECT_EQ(TestSupport::modeOf(dir.file("real.vb")), 0640);
        EXPECT_EQ(TestSupport::entriesOf(dir.path()), (std::vector<std::string>{"link.vb", "new.vb", "real.vb"}));
    }
}

// A buffer of `count` numbered vertices from `first` on.
void fillNumbered(VertexBuffer& buffer, int first, int count) {
    for (int i = first; i < first + count; ++i)
        buffer.add(numbered(i));
}

// The bytes of a vertex file that the buffer saves, or "refused".
std::string savedBytes(const VertexBuffer& buffer) {
    TempDir out;
    return buffer.save(out.file("out.vb")) ? TestSupport::readFile(out.file("out.vb")) : "refused";
}

// A vertex file of two names is saved in place, guarded by a backup. A save
// killed on entry to each of its system calls in turn: the next load gives
// whole vertices, the old ones up to the kill that ends the save and the new
// ones after it, and leaves the file so, with the backup rolled back and
// nothing beside it.
TEST(VertexBufferTest, ASaveKilledAtAnySystemCallLoadsWholeVertices) {
    VertexBuffer old;
    fillNumbered(old, 0, 60);
    const std::string oldBytes = savedBytes(old);
    struct Case {
        const char* name;
        int count;
    } cases[] = {{"fewer vertices", 25}, {"more vertices", 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexBuffer saved;
        fillNumbered(saved, 100, c.count);
        const std::string newBytes = savedBytes(saved);
        const auto nameOf = [&](const std::string& bytes) {
            return bytes == oldBytes ? "old" : bytes == newBytes ? "new" : "mixed";
        };
        std::optional<TempDir> dir;
        const auto prepare = [&] {
            dir.emplace();
            dir->write("file.vb", oldBytes);
            return link(dir->file("file.vb").c_str(), dir->file("second.vb").c_str()) == 0;
        };
        const auto loaded = [&](int point) {
            SCOPED_TRACE("killed at " + std::to_string(point));
            VertexBuffer buffer;
            const std::string bytes = buffer.load(dir->file("file.vb")) ? savedBytes(buffer) : "refused";
            EXPECT_EQ(TestSupport::readFile(dir->file("second.vb")), bytes);
            EXPECT_EQ(TestSupport::entriesOf(dir->path()), (std::vector<std::string>{"file.vb", "second.vb"}));
            return std::string(nameOf(bytes));
        };
        const TestSupport::KillTable table =
            TestSupport::killAtEverySystemCall(prepare, [&] { saved.save(dir->file("file.vb")); }, loaded);
        ASSERT_TRUE(table.traced) << "the save could not be traced";
        EXPECT_GT(table.kills, 10) << table.rows;
        EXPECT_TRUE(table.orderly) << table.rows;
        EXPECT_NE(table.rows.find(": old"), std::string::npos) << table.rows;
        EXPECT_NE(table.rows.find(": new"), std::string::npos) << table.rows;
    }
}

TEST(VertexBufferTest, HostileFilesNeitherBlockNorLoad) {
    // A FIFO blocked the open of load (and of save, with no reader); a device
    // and a sparse 64 GB file must be refused before anything is read.
    TempDir dir;
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("h" + std::to_string(index++) + ".vb");
        kind.make(path);
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        VertexBuffer buffer;
        buffer.add(numbered(7));
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        LogCapture log;
        if (regular) {
            // Its zeros are a valid file of no vertices: only the count is read.
            EXPECT_TRUE(buffer.load(path));
            EXPECT_EQ(buffer.getSize(), 0u);
            EXPECT_TRUE(log.contains("INFO: VertexBuffer.load: Plik \"" + path + "\" zawiera 0 wierzcholkow"));
        } else {
            EXPECT_FALSE(buffer.load(path));
            EXPECT_EQ(buffer.getSize(), 1u);
            EXPECT_TRUE(log.contains("FAIL: VertexBuffer.load: Nie udalo sie otworzyc pliku \"" + path + "\""))
                << log.text();
        }
        buffer.add(numbered(7));
        EXPECT_EQ(buffer.save(path), regular);
        // Only the sparse file's count is read; a FIFO's open would hang here.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 32);
    }
}

TEST(VertexBufferTest, NothingToFinalizeAndNothingToClear) {
    VertexBuffer buffer;
    LogCapture log;
    EXPECT_FALSE(buffer.finalize());
    EXPECT_TRUE(log.contains("FAIL: VertexBuffer.finalize: Nie wgrano wierzcholkow"));
    // Without a GL buffer, clear keeps the pending vertices and says nothing.
    VertexBuffer collecting;
    collecting.add(Vertex());
    LogCapture quiet;
    collecting.clear();
    EXPECT_EQ(collecting.getSize(), 1u);
    EXPECT_EQ(quiet.text(), "");
}

} // namespace
