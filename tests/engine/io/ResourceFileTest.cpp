#include "engine/io/ResourceFile.h"

#include "support/PackTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

using Engine::IO::ResourceFile;
using TestSupport::le32;
using TestSupport::PackWriter;

// A pack closes its file when it goes: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<ResourceFile> && !std::is_copy_assignable_v<ResourceFile>);

namespace {

struct BufferDeleter {
    void operator()(char* p) const { delete[] p; }
};
typedef std::unique_ptr<char, BufferDeleter> Buffer;

std::string header(uint32_t base, uint32_t count) {
    return std::string("CRES\x02", 5) + le32(base) + le32(count);
}

// A pack file on disk, written by the test.
class PackFile {
public:
    explicit PackFile(const std::string& bytes) { dir.write("test.crs", bytes); }
    std::string path() const { return dir.file("test.crs"); }

private:
    TestSupport::TempDir dir;
};

// A stream over the entry "ten" (0123456789) between two neighbours; the test closes it.
struct TenByteStream {
    TenByteStream() : file(PackWriter().add("before", "BBBB").add("ten", "0123456789").add("after", "AAAA").bytes()) {
        if (pack.open(file.path()))
            rw = pack.getRW("ten");
    }
    PackFile file;
    ResourceFile pack;
    SDL_RWops* rw = nullptr;
};

} // namespace

TEST(ResourceFileTest, RefusesBrokenHeaders) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* line; // null: no line at all
    };
    const Case cases[] = {
        {"empty file", "", "Problem z wczytaniem naglowka pliku \"{}\" - plik za maly"},
        {"three bytes", "CRE", "Problem z wczytaniem naglowka pliku \"{}\" - plik za maly"},
        {"magic only", "CRES", "Problem z wczytaniem naglowka pliku \"{}\" - plik za maly"},
        {"magic and version", std::string("CRES\x02", 5), "Problem z wczytaniem naglowka pliku \"{}\""},
        {"base cut short", std::string("CRES\x02\x00\x00", 7), "Problem z wczytaniem naglowka pliku \"{}\""},
        {"count cut short", std::string("CRES\x02", 5) + le32(0) + "\x01", "Problem z wczytaniem naglowka pliku \"{}\""},
        {"not a pack", std::string("CREZ\x02", 5) + le32(0) + le32(0), nullptr},
        {"wrong magic and version", std::string("PK\x03\x04\x01", 5) + le32(0) + le32(0), nullptr},
        {"version 1", std::string("CRES\x01", 5) + le32(0) + le32(0), "Nieobslugiwana wersja pliku zasobow w \"{}\""},
        {"version 3", std::string("CRES\x03", 5) + le32(0) + le32(0), "Nieobslugiwana wersja pliku zasobow w \"{}\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFile file(c.bytes);
        TestSupport::LogCapture log;
        ResourceFile pack;
        EXPECT_FALSE(pack.open(file.path()));
        if (c.line) {
            std::string line = c.line;
            line.replace(line.find("{}"), 2, file.path());
            EXPECT_TRUE(log.contains("FAIL: ResourceFile.open: " + line)) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST(ResourceFileTest, RefusesMissingFilesAndDirectories) {
    TestSupport::TempDir dir;
    const std::string paths[] = {dir.file("missing.crs"), dir.path()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        TestSupport::LogCapture log;
        ResourceFile pack;
        EXPECT_FALSE(pack.open(path));
        EXPECT_TRUE(log.contains("FAIL: ResourceFile.open: Nie udalo sie otworzyc pliku \"" + path + "\""));
    }
}

TEST(ResourceFileTest, EmptyPackOpens) {
    PackFile file(header(13, 0));
    ResourceFile pack;
    EXPECT_TRUE(pack.open(file.path()));
    EXPECT_FALSE(pack.find("a"));
    EXPECT_EQ(pack.getFileName(0), "");
}

TEST(ResourceFileTest, BuildsTheEntryTree) {
    PackWriter writer;
    writer.add("a/b/c.txt", "first").add("a/d.txt", "second").add("a/b/c.txt", "duplicate").add("a", "file a");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));

    struct Case {
        const char* path;
        const char* content; // null: not found
    };
    const Case cases[] = {
        {"a/b/c.txt", "first"}, {"/a/b/c.txt", "first"}, {"a//b/c.txt", "first"}, {"a/b/c.txt/", "first"},
        {"a/d.txt", "second"},  {"A/d.txt", nullptr},    {"a/b", nullptr},        {"a/c.txt", nullptr},
        {"a", "file a"},        {"", nullptr},           {"/", nullptr},          {"d.txt", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pack.find(c.path), c.content != nullptr);
        Buffer data(pack.load(std::string(c.path)));
        if (!c.content) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(data.get(), c.content);
    }
    EXPECT_EQ(pack.getFileName(0), "c.txt");
    EXPECT_EQ(pack.getFileName(3), "a");
    EXPECT_EQ(pack.getFileName(4), "");
}

TEST(ResourceFileTest, LookUpsKeepThePackOpen) {
    PackWriter writer;
    writer.add("dir/one.txt", "12345").add("dir/two.txt", "x");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    ResourceFile::Item* item = pack.findItem("dir/one.txt");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(pack.find("dir/two.txt"));
    EXPECT_EQ(pack.getSize("dir/one.txt"), 5u);
    EXPECT_EQ(pack.getSize("dir/none.txt"), 0u);
    // The item found before the look-ups must still belong to an open pack.
    Buffer data(pack.load(item));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data.get(), "12345");
}

TEST(ResourceFileTest, LoadsPlainEntriesWithATerminator) {
    PackWriter writer;
    writer.add("bin", std::string("a\0b", 3)).add("empty", "");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    EXPECT_EQ(pack.getLastSize(), 0u);

    Buffer data(pack.load(std::string("bin")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pack.getLastSize(), 3u);
    EXPECT_EQ(std::string(data.get(), 4), std::string("a\0b\0", 4));

    Buffer empty(pack.load(std::string("empty")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(pack.getLastSize(), 0u);
    EXPECT_EQ(empty.get()[0], '\0');
}

TEST(ResourceFileTest, LoadsCompressedEntries) {
    std::string content(5000, 'z');
    PackWriter writer;
    writer.addCompressed("text/long.txt", content).addCompressed("nothing", "");
    uint32_t storedSize = static_cast<uint32_t>(writer.entry(0).stored.size());
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));

    TestSupport::LogCapture log;
    Buffer data(pack.load(std::string("text/long.txt")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pack.getLastSize(), 5000u);
    EXPECT_EQ(std::string(data.get()), content);
    EXPECT_TRUE(log.contains("OK  : ResourceFile.load: Rozpakowano plik \"long.txt\" (" + std::to_string(storedSize) +
                             "B -> 5000B)"))
        << log.text();

    Buffer nothing(pack.load(std::string("nothing")));
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(pack.getLastSize(), 0u);
    EXPECT_EQ(nothing.get()[0], '\0');
}

TEST(ResourceFileTest, ListedSizeBelowTheProducedOneIsReplacedOnSuccessOnly) {
    PackWriter writer;
    writer.addCompressed("big.txt", std::string(100, 'b'));
    writer.entry(0).unpackedSize = 200;
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    Buffer data(pack.load(std::string("big.txt")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pack.getLastSize(), 100u);
    EXPECT_EQ(pack.getSize("big.txt"), 100u);
}

TEST(ResourceFileTest, RefusesBadCompressedData) {
    struct Case {
        const char* name;
        std::string stored;
        uint32_t unpackedSize;
        const char* line;
    };
    std::string good = TestSupport::zlibCompress(std::string(300, 'q') + "tail");
    const Case cases[] = {
        {"not zlib", "this is no zlib stream", 50, "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
        {"bad checksum", good.substr(0, good.size() - 1) + "\x7f", 304,
         "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
        {"cut short", good.substr(0, good.size() / 2), 304, "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
        {"no data", "", 304, "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
        {"listed size too small", good, 10, "Bufor wyjsciowy jest za maly \"e.bin\""},
        // zlib reports an empty output buffer as a data error.
        {"listed size zero", good, 0, "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
        // More than deflate can produce from the stored bytes: refused before allocating it.
        {"listed size beyond any deflate stream", good, 0xFD000140u,
         "Problem z rozpakowaniem danych wejsciowych \"e.bin\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter writer;
        writer.add("dir/e.bin", c.stored).add("after", "still here");
        writer.entry(0).flags = 1;
        writer.entry(0).unpackedSize = c.unpackedSize;
        PackFile file(writer.bytes());
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));

        TestSupport::LogCapture log;
        EXPECT_EQ(Buffer(pack.load(std::string("dir/e.bin"))), nullptr);
        EXPECT_TRUE(log.contains(std::string("FAIL: ResourceFile.load: ") + c.line)) << log.text();
        // A failed decompression keeps the listed size.
        EXPECT_EQ(pack.getSize("dir/e.bin"), c.unpackedSize);

        Buffer after(pack.load(std::string("after")));
        ASSERT_NE(after, nullptr);
        EXPECT_STREQ(after.get(), "still here");
    }
}

TEST(ResourceFileTest, RefusesEntriesOutsideTheFile) {
    struct Case {
        const char* name;
        void (*breakEntry)(PackWriter::Entry&);
    };
    const Case cases[] = {
        {"largest stored size", [](PackWriter::Entry& e) { e.storedSize = 0xFFFFFFFFu; }},
        {"stored size one too many", [](PackWriter::Entry& e) { e.storedSize = 11; }},
        {"offset past the end", [](PackWriter::Entry& e) { e.offset = 1000; }},
        {"offset wraps the sum", [](PackWriter::Entry& e) { e.offset = 0xFFFFFFF0u; }},
        {"compressed, largest stored size",
         [](PackWriter::Entry& e) {
             e.flags = 1;
             e.unpackedSize = 0xFFFFFFFFu;
             e.storedSize = 0xFFFFFFFFu;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The broken entry is the last: its data are the last bytes of the file.
        PackWriter writer;
        writer.add("good", "fine").add("broken", "0123456789");
        c.breakEntry(writer.entry(1));
        PackFile file(writer.bytes());
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));

        TestSupport::LogCapture log;
        EXPECT_EQ(Buffer(pack.load(std::string("broken"))), nullptr);
        EXPECT_EQ(pack.getLastSize(), 0u);
        EXPECT_TRUE(log.contains("FAIL: ResourceFile.load: Dane pliku \"broken\" wychodza poza plik zasobow"))
            << log.text();
        EXPECT_EQ(pack.getRW("broken"), nullptr);
        EXPECT_TRUE(log.contains("FAIL: ResourceFile.getRWops: ")) << log.text();

        Buffer good(pack.load(std::string("good")));
        ASSERT_NE(good, nullptr);
        EXPECT_STREQ(good.get(), "fine");
    }
}

TEST(ResourceFileTest, BrokenEntryListKeepsTheEntriesBefore) {
    PackWriter writer;
    writer.add("first.txt", "1").addCompressed("second.txt", "2").add("third.txt", "3");
    const std::string bytes = writer.bytes();
    const size_t secondRecord = 13 + 13 + 9;
    struct Case {
        const char* name;
        std::string bytes;
        bool secondListed;
    };
    std::string hugeName = bytes;
    // The third record's name length field claims more than the file holds.
    hugeName.replace(writer.listEnd() - 9 - 4, 4, le32(0xFFFFFFF0u));
    const Case cases[] = {
        {"no records at all", bytes.substr(0, 13), false},
        {"inside the first record", bytes.substr(0, 20), false},
        {"inside the second offset", bytes.substr(0, secondRecord + 2), false},
        {"before the unpacked size", bytes.substr(0, secondRecord + 9), false},
        {"inside the second name", bytes.substr(0, secondRecord + 17 + 5), false},
        {"third record missing", bytes.substr(0, secondRecord + 17 + 10), true},
        {"name length beyond the file", hugeName, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFile file(c.bytes);
        TestSupport::LogCapture log;
        ResourceFile pack;
        EXPECT_FALSE(pack.open(file.path()));
        EXPECT_TRUE(log.contains("FAIL: ResourceFile.open: Problem z wczytaniem listy plikow z pliku \"" + file.path() + "\""))
            << log.text();
        EXPECT_EQ(pack.find("first.txt"), c.name != std::string("no records at all") &&
                                              c.name != std::string("inside the first record"));
        EXPECT_EQ(pack.find("second.txt"), c.secondListed);
        EXPECT_FALSE(pack.find("third.txt"));
    }
}

TEST(ResourceFileTest, EntriesWithoutAPathAreListedOnly) {
    PackWriter writer;
    writer.add("", "no name").add("/", "slash").add("ok", "yes");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    EXPECT_EQ(pack.getFileName(1), "");
    EXPECT_EQ(pack.getFileName(2), "ok");
    EXPECT_TRUE(pack.find("ok"));
    EXPECT_FALSE(pack.find(""));
}

TEST(ResourceFileTest, DataGivesTheWholeFile) {
    PackWriter writer;
    writer.add("a", "abc");
    const std::string bytes = writer.bytes();
    PackFile file(bytes);
    ResourceFile pack;
    Buffer data(pack.data(file.path()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pack.getLastSize(), bytes.size());
    EXPECT_EQ(std::string(data.get(), bytes.size()), bytes);
}

TEST(ResourceFileTest, LoadOfPackAndEntry) {
    PackWriter writer;
    writer.add("x/y", "value");
    PackFile file(writer.bytes());
    ResourceFile pack;
    Buffer data(pack.load(file.path(), "x/y"));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data.get(), "value");
    EXPECT_EQ(Buffer(pack.load(file.path() + ".missing", "x/y")), nullptr);
}

TEST(ResourceFileTest, StreamRefusesCompressedEntries) {
    PackWriter writer;
    writer.addCompressed("dir/packed.txt", "abc");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    TestSupport::LogCapture log;
    EXPECT_EQ(pack.getRW("dir/packed.txt"), nullptr);
    EXPECT_TRUE(log.contains("ResourceFile.getRWops: Plik \"packed.txt\" jest skompresowany")) << log.text();
    EXPECT_EQ(pack.getRW("dir/missing.txt"), nullptr);
}

TEST(ResourceFileTest, StreamStaysInsideItsEntry) {
    TenByteStream stream;
    SDL_RWops* rw = stream.rw;
    ASSERT_NE(rw, nullptr);

    EXPECT_EQ(SDL_RWsize(rw), 10);
    EXPECT_EQ(SDL_RWseek(rw, 0, RW_SEEK_END), 10);
    EXPECT_EQ(SDL_RWseek(rw, 0, RW_SEEK_SET), 0);
    char buffer[32] = {};
    EXPECT_EQ(SDL_RWread(rw, buffer, 4, 4), 2u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(SDL_RWtell(rw), 10);
    EXPECT_EQ(SDL_RWread(rw, buffer, 4, 4), 0u);
    EXPECT_EQ(SDL_RWread(rw, buffer, 0, 4), 0u);

    // Seeks stop at the entry's ends, so no read reaches the neighbours.
    EXPECT_EQ(SDL_RWseek(rw, -3, RW_SEEK_SET), 0);
    EXPECT_EQ(SDL_RWseek(rw, 5, RW_SEEK_END), 10);
    EXPECT_EQ(SDL_RWseek(rw, -2, RW_SEEK_CUR), 8);
    EXPECT_EQ(SDL_RWread(rw, buffer, 1, sizeof(buffer)), 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(SDL_RWseek(rw, -100, RW_SEEK_CUR), 0);
    EXPECT_EQ(SDL_RWread(rw, buffer, 3, 1), 1u);
    EXPECT_EQ(std::string(buffer, 3), "012");

    // Writes store nothing.
    EXPECT_EQ(SDL_RWwrite(rw, "zz", 1, 2), 0u);
    EXPECT_EQ(SDL_RWclose(rw), 0);
    Buffer data(stream.pack.load(std::string("ten")));
    EXPECT_STREQ(data.get(), "0123456789");
}

TEST(ResourceFileTest, StreamSeeksClampWithoutOverflow) {
    TenByteStream stream;
    SDL_RWops* rw = stream.rw;
    ASSERT_NE(rw, nullptr);

    struct Case {
        const char* name;
        Sint64 start; // where the stream stands before the seek
        Sint64 amount;
        int whence;
        Sint64 expected;
    };
    const Case cases[] = {
        { "set max", 4, INT64_MAX, RW_SEEK_SET, 10 },
        { "set min", 4, INT64_MIN, RW_SEEK_SET, 0 },
        { "set inside", 4, 7, RW_SEEK_SET, 7 },
        { "set end", 4, 10, RW_SEEK_SET, 10 },
        { "cur max", 4, INT64_MAX, RW_SEEK_CUR, 10 },
        { "cur min", 4, INT64_MIN, RW_SEEK_CUR, 0 },
        { "cur max from end", 10, INT64_MAX, RW_SEEK_CUR, 10 },
        { "cur min from start", 0, INT64_MIN, RW_SEEK_CUR, 0 },
        { "cur inside", 4, -4, RW_SEEK_CUR, 0 },
        { "cur to end", 4, 6, RW_SEEK_CUR, 10 },
        { "end max", 4, INT64_MAX, RW_SEEK_END, 10 },
        { "end min", 4, INT64_MIN, RW_SEEK_END, 0 },
        { "end min plus one", 4, INT64_MIN + 1, RW_SEEK_END, 0 },
        { "end inside", 4, -3, RW_SEEK_END, 7 },
        { "end start", 4, -10, RW_SEEK_END, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDL_RWseek(rw, c.start, RW_SEEK_SET), c.start);
        EXPECT_EQ(SDL_RWseek(rw, c.amount, c.whence), c.expected);
        EXPECT_EQ(SDL_RWtell(rw), c.expected);
        char byte = 0;
        EXPECT_EQ(SDL_RWread(rw, &byte, 1, 1), c.expected < 10 ? 1u : 0u);
        if (c.expected < 10) {
            EXPECT_EQ(byte, '0' + c.expected);
        }
    }
    // An unknown whence is refused, as by SDL's own streams, and the position stays.
    ASSERT_EQ(SDL_RWseek(rw, 3, RW_SEEK_SET), 3);
    EXPECT_EQ(SDL_RWseek(rw, 1, 7), -1);
    EXPECT_EQ(SDL_RWtell(rw), 3);
    SDL_RWclose(rw);
}

// An 8 MB stack held about 300,000 levels when the entry tree was freed by recursion.
TEST(ResourceFileTest, DeeplyNestedNamesOpenLoadAndFree) {
    constexpr size_t LEVELS = 600000;
    std::string deep;
    deep.reserve(2 * LEVELS + 1);
    for (size_t i = 0; i < LEVELS; ++i)
        deep += "a/";
    const std::string side = deep.substr(0, 2 * 1000) + "g";
    deep += "f";
    PackWriter writer;
    writer.add(deep, "deep").add(side, "side");
    PackFile file(writer.bytes());
    {
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));
        Buffer data(pack.load(deep));
        ASSERT_NE(data, nullptr);
        EXPECT_STREQ(data.get(), "deep");
        Buffer sideData(pack.load(side));
        ASSERT_NE(sideData, nullptr);
        EXPECT_STREQ(sideData.get(), "side");
        EXPECT_FALSE(pack.find(deep + "/f"));
        // A second open frees the first tree through clear.
        ASSERT_TRUE(pack.open(file.path()));
        EXPECT_TRUE(pack.find(deep));
    }
    // A tree built by hand is freed the same way, after a move too.
    ResourceFile::TreeItem root;
    ResourceFile::TreeItem* node = &root;
    for (size_t i = 0; i < LEVELS; ++i) {
        node->children.emplace_back();
        node = &node->children.back();
    }
    ResourceFile::TreeItem moved = std::move(root);
    EXPECT_EQ(moved.children.size(), 1u);
}

TEST(ResourceFileTest, StreamOutlivesThePack) {
    PackWriter writer;
    writer.add("e", "hello");
    PackFile file(writer.bytes());
    SDL_RWops* rw = nullptr;
    {
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));
        rw = pack.getRW("e");
    }
    ASSERT_NE(rw, nullptr);
    char buffer[8] = {};
    EXPECT_EQ(SDL_RWread(rw, buffer, 1, 8), 5u);
    EXPECT_STREQ(buffer, "hello");
    SDL_RWclose(rw);
}
