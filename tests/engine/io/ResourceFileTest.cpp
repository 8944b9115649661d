#include "engine/io/ResourceFile.h"

#include "support/PackTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

using Engine::IO::ResourceFile;
using TestSupport::le32;
using TestSupport::PackWriter;
using TestSupport::peakMiB;
using TestSupport::secondsOf;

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

// Entry number i as dN/f, or with N's five digits as folders: d0/d0/d1/d2/d3/f.
std::string entryPath(size_t i, bool spread) {
    if (!spread)
        return "d" + std::to_string(i) + "/f";
    std::string path;
    for (size_t unit = 10000; unit > 0; unit /= 10)
        path += "d" + std::to_string(i / unit % 10) + "/";
    return path + "f";
}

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

std::string lastComponentOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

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

// Each entry dN/f makes a folder of its own at the top, so the top folder holds as
// many children as the pack has entries: with a walk through them per entry the
// open took 6 s for 80,000 entries, quadratic in the count. The same number of
// entries spread over folders of ten (d1/d2/d3/d4/d5/f) is the linear cost.
TEST(ResourceFileTest, OpeningTakesTimeInProportionToTheEntries) {
    struct Pack {
        const char* name;
        size_t entries;
        bool spread;
        std::unique_ptr<PackFile> file;
        double seconds = 1e9; // the best open, per entry
    };
    Pack packs[] = {{"8,000 at the top", 8000, false, nullptr},
                    {"80,000 at the top", 80000, false, nullptr},
                    {"80,000 in folders of ten", 80000, true, nullptr}};
    for (Pack& pack : packs) {
        PackWriter writer;
        for (size_t i = 0; i < pack.entries; ++i)
            writer.add(entryPath(i, pack.spread), std::to_string(i));
        pack.file = std::make_unique<PackFile>(writer.bytes());
    }
    // The packs take turns, so that all meet the same load of the machine.
    for (int run = 0; run < 5; ++run) {
        for (Pack& pack : packs) {
            SCOPED_TRACE(pack.name);
            ResourceFile opened;
            bool ok = false;
            const double took = secondsOf([&] { ok = opened.open(pack.file->path()); });
            ASSERT_TRUE(ok);
            pack.seconds = std::min(pack.seconds, took / static_cast<double>(pack.entries));
            // Every entry is still found, under its own folders, in list order.
            const size_t last = pack.entries - 1;
            Buffer data(opened.load(entryPath(last, pack.spread)));
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(data.get()), std::to_string(last));
            EXPECT_FALSE(opened.find(entryPath(pack.entries, pack.spread)));
            EXPECT_FALSE(opened.find("d0"));
            EXPECT_EQ(opened.getFileName(static_cast<uint32_t>(last)), "f");
        }
    }
    const double perEntry8k = packs[0].seconds, perEntry80k = packs[1].seconds, spread = packs[2].seconds;
    // The larger tree outgrows the caches and takes fresh pages, which costs up to
    // 5 times as much per entry here; the walk made it 7 times.
    EXPECT_LT(perEntry80k, 8 * perEntry8k) << perEntry8k * 1e6 << " us against " << perEntry80k * 1e6 << " us";
    // The walk made one wide folder 50 times as costly as small ones.
    EXPECT_LT(perEntry80k, 4 * spread) << spread * 1e6 << " us against " << perEntry80k * 1e6 << " us";
}

// A folder of many children is searched through its index: the first of two
// entries with one path still wins, names still compare exactly, and a file and a
// folder of one name still live side by side.
TEST(ResourceFileTest, LargeFoldersFindWhatSmallOnesFind) {
    for (size_t children : {size_t(3), size_t(200)}) {
        SCOPED_TRACE(children);
        PackWriter writer;
        writer.add("top/same", "first").add("top/both", "file").add("top/both/inner", "in folder");
        for (size_t i = 0; i < children; ++i)
            writer.add("top/n" + std::to_string(i), "n" + std::to_string(i));
        writer.add("top/same", "second").add("top/late", "late").add("top/both", "second file");
        PackFile file(writer.bytes());
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));
        struct Case {
            std::string path;
            std::string content; // empty: not found
        };
        const std::string lastChild = "n" + std::to_string(children - 1);
        const Case cases[] = {
            {"top/same", "first"},
            {"top/both", "file"},
            {"top/both/inner", "in folder"},
            {"top/n0", "n0"},
            {"top/" + lastChild, lastChild},
            {"top/late", "late"},
            {"top/N0", ""},
            {"top/n" + std::to_string(children), ""},
            {"top/same/x", ""},
            {"top", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            Buffer data(pack.load(c.path));
            EXPECT_EQ(pack.find(c.path), !c.content.empty());
            if (c.content.empty()) {
                EXPECT_EQ(data, nullptr);
                continue;
            }
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(data.get()), c.content);
        }
    }
}

// Children are appended to a folder after its index is made, and a copy of a
// folder answers for its own children.
TEST(ResourceFileTest, IndexedFoldersSeeLaterChildrenAndCopies) {
    ResourceFile pack;
    ResourceFile::TreeItem folder;
    auto add = [&](const std::string& name, ResourceFile::TreeItem::Type type) {
        folder.children.emplace_back();
        folder.children.back().name = name;
        folder.children.back().type = type;
    };
    for (int i = 0; i < 40; ++i)
        add("c" + std::to_string(i), ResourceFile::TreeItem::DIRECTORY);
    ASSERT_EQ(pack.treeFindDirectory("c5", &folder), &folder.children[5]);
    EXPECT_EQ(pack.treeFindFile("c5", &folder), nullptr);

    add("c5", ResourceFile::TreeItem::FILE);
    add("c5", ResourceFile::TreeItem::DIRECTORY);
    add("c40", ResourceFile::TreeItem::DIRECTORY);
    EXPECT_EQ(pack.treeFindDirectory("c5", &folder), &folder.children[5]);
    EXPECT_EQ(pack.treeFindFile("c5", &folder), &folder.children[40]);
    EXPECT_EQ(pack.treeFindDirectory("c40", &folder), &folder.children[42]);
    EXPECT_EQ(pack.treeFind("c39", &folder, ResourceFile::TreeItem::DIRECTORY), &folder.children[39]);
    EXPECT_EQ(pack.treeFindDirectory("c41", &folder), nullptr);
    EXPECT_EQ(pack.treeFindDirectory("c5", nullptr), nullptr);

    ResourceFile::TreeItem copy = folder;
    EXPECT_EQ(pack.treeFindFile("c5", &copy), &copy.children[40]);
    ResourceFile::TreeItem assigned;
    assigned = folder;
    EXPECT_EQ(pack.treeFindDirectory("c40", &assigned), &assigned.children[42]);
    ResourceFile::TreeItem moved = std::move(folder);
    EXPECT_EQ(pack.treeFindDirectory("c12", &moved), &moved.children[12]);
}

// A folder, a FIFO, an endless device or a sparse 64 GB file as the pack: the open
// never waits for a writer nor reads without end. The sparse file's zeros are no
// pack, which fails without a line.
TEST(ResourceFileTest, HostileFilesFailToOpenQuickly) {
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        TestSupport::TempDir dir;
        const std::string path = dir.file("bad.crs");
        kind.make(path);
        const bool sparse = std::string(kind.name).find("sparse") != std::string::npos;
        const long peakBefore = peakMiB();
        TestSupport::LogCapture log;
        ResourceFile pack;
        bool opened = true;
        const TestSupport::IoCount io = TestSupport::ioOf([&] {
            opened = pack.open(path);
            EXPECT_EQ(Buffer(pack.data(path)), nullptr);
            EXPECT_EQ(Buffer(pack.load(path, "a")), nullptr);
        });
        EXPECT_FALSE(opened);
        EXPECT_EQ(log.contains("FAIL: ResourceFile.open: Nie udalo sie otworzyc pliku \"" + path + "\""), !sparse)
            << log.text();
        if (sparse) {
            EXPECT_EQ(log.text(), "");
        }
        // At most the sparse file's header, in one buffer of the stream.
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 32) << "MiB";
    }
}

// 64 GB sparse packs whose header is a pack's: what the header and the list claim
// is never read or allocated beyond the list's bound, and a list longer than the
// bound is broken there.
TEST(ResourceFileTest, SparsePacksWithHostileListsFailQuickly) {
    struct Case {
        const char* name;
        std::string start; // the file's first bytes; zeros follow up to 64 GB
    };
    const Case cases[] = {
        {"largest count of empty entries", header(0, 0xFFFFFFFFu)},
        {"a name of 4 GB", header(0, 1) + le32(0) + le32(0) + std::string(1, '\0') + le32(0xFFFFFFF0u)},
        {"a compressed entry with a name of 4 GB",
         header(0, 1) + le32(0) + le32(0) + std::string(1, '\1') + le32(0xFFFFFFF0u) + le32(0xFFFFFFF0u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        dir.write("sparse.crs", c.start);
        std::filesystem::resize_file(dir.file("sparse.crs"), 64ull << 30);
        const long peakBefore = peakMiB();
        TestSupport::LogCapture log;
        bool opened = true;
        const TestSupport::IoCount io = TestSupport::ioOf([&] {
            ResourceFile pack;
            opened = pack.open(dir.file("sparse.crs"));
        });
        EXPECT_FALSE(opened);
        EXPECT_TRUE(log.contains("FAIL: ResourceFile.open: Problem z wczytaniem listy plikow z pliku \"" +
                                 dir.file("sparse.crs") + "\""))
            << log.text();
        // Some ten million entries are read before the bound. An entry takes
        // several times its bytes in the list's memory (an empty one 13 bytes
        // in the file, its item alone 112), so the list read stays well under
        // the bound; without it the reading went on to the file's end.
        EXPECT_LT(io.bytesRead, ResourceFile::MAX_LIST_MEMORY / 4) << io;
        // Some ten million empty entries fit the list's bound: a gigabyte, not hundreds of them.
        EXPECT_LT(peakMiB() - peakBefore, static_cast<long>(ResourceFile::MAX_LIST_MEMORY >> 20) * 3 / 2) << "MiB";
    }
}

namespace {

// Entry i of a pack of 37-character names: all in one folder, or each in
// folders of its own.
std::string manyEntriesName(size_t i, bool ownFolders) {
    char name[64];
    if (ownFolders)
        std::snprintf(name, sizeof name, "d%07zu/img/sprite/target_xxxxxx.png", i);
    else
        std::snprintf(name, sizeof name, "data/image/sprites/target_%07zu.png", i);
    return name;
}

} // namespace

// Packs of many entries open whole and find every entry: the list's bound is
// the memory it takes, not its length in the file.
TEST(ResourceFileTest, PacksOfManyEntriesOpen) {
    const struct {
        const char* name;
        size_t entries;
        bool ownFolders;
    } cases[] = {
        {"90,000 entries in one folder (a 4.3 MiB list)", 90000, false},
        {"90,000 entries in folders of their own", 90000, true},
        {"a million entries in one folder", 1000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter writer;
        for (size_t i = 0; i < c.entries; ++i)
            writer.add(manyEntriesName(i, c.ownFolders), std::to_string(i % 10));
        ASSERT_EQ(manyEntriesName(c.entries - 1, c.ownFolders).size(), 37u);
        PackFile file(writer.bytes());
        TestSupport::LogCapture log;
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path())) << log.text().substr(0, 1000);
        for (size_t i : {size_t(0), c.entries / 2, c.entries - 1}) {
            Buffer data(pack.load(manyEntriesName(i, c.ownFolders)));
            ASSERT_NE(data, nullptr) << i;
            EXPECT_EQ(std::string(data.get()), std::to_string(i % 10));
        }
        EXPECT_EQ(pack.getFileName(static_cast<uint32_t>(c.entries - 1)),
                  lastComponentOf(manyEntriesName(c.entries - 1, c.ownFolders)));
    }
}

// A name whose copies would take more than the list's bound is refused before it
// is read, however much of the file it claims: a sparse file lends it the bytes.
TEST(ResourceFileTest, NamesBeyondTheListsMemoryAreRefusedUnread) {
    const uint64_t tooLong = ResourceFile::MAX_LIST_MEMORY / 3;
    TestSupport::TempDir dir;
    dir.write("sparse.crs", header(0, 2) + le32(0) + le32(1) + std::string(1, '\0') + le32(5) + "first" + le32(0) +
                                le32(0) + std::string(1, '\0') + le32(static_cast<uint32_t>(tooLong)));
    std::filesystem::resize_file(dir.file("sparse.crs"), 4ull << 30);
    const long peakBefore = peakMiB();
    TestSupport::LogCapture log;
    ResourceFile pack;
    EXPECT_FALSE(pack.open(dir.file("sparse.crs")));
    EXPECT_TRUE(log.contains("Problem z wczytaniem listy plikow")) << log.text();
    EXPECT_TRUE(pack.find("first"));
    EXPECT_LT(peakMiB() - peakBefore, 32) << "MiB";
}

// A pack whose file is swapped for a FIFO after the open: a stream over an entry
// opens the file anew and must not wait there for a writer.
TEST(ResourceFileTest, StreamOverAPackReplacedByAFifoFailsQuickly) {
    PackWriter writer;
    writer.add("e", "hello");
    PackFile file(writer.bytes());
    ResourceFile pack;
    ASSERT_TRUE(pack.open(file.path()));
    ASSERT_EQ(unlink(file.path().c_str()), 0);
    ASSERT_EQ(mkfifo(file.path().c_str(), 0644), 0);
    SDL_RWops* rw = nullptr;
    const TestSupport::IoCount io = TestSupport::ioOf([&] { rw = pack.getRW("e"); });
    EXPECT_EQ(rw, nullptr);
    if (rw)
        SDL_RWclose(rw);
    // Refused at its open: a blocked open would hang here until the runner's timeout.
    EXPECT_EQ(io.bytesRead, 0u) << io;
    // The pack's own stream still reads the file it opened.
    Buffer data(pack.load(std::string("e")));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data.get(), "hello");
}

// Entries are loaded whole only up to the load bound: a sparse pack whose entry
// claimed 4 GB had the load take 4 GB and read zeros for seconds. The data are the
// zeros of a sparse file, as long as each entry claims.
TEST(ResourceFileTest, EntriesAndPacksBeyondTheLoadBoundAreRefused) {
    const uint32_t bound = ResourceFile::MAX_LOAD_SIZE;
    struct Case {
        const char* name;
        uint32_t storedSize;
        uint8_t flags;
        uint32_t unpackedSize;
        uint64_t fileSize; // 0: where the entry's data end
        bool loads;
    };
    const Case cases[] = {
        {"plain entry at the bound", bound, 0, 0, 0, true},
        {"plain entry one byte past it", bound + 1, 0, 0, 0, false},
        {"plain entry of 4 GB in a 64 GB sparse pack", 0xFFFFFF00u, 0, 0, 64ull << 30, false},
        {"compressed entry listing one byte past the bound", 0x10000, 1, bound + 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackWriter writer;
        writer.add("dir/big", "");
        writer.entry(0).storedSize = c.storedSize;
        writer.entry(0).flags = c.flags;
        writer.entry(0).unpackedSize = c.unpackedSize;
        PackFile file(writer.bytes());
        const uint64_t fileSize = c.fileSize ? c.fileSize : writer.listEnd() + c.storedSize;
        std::filesystem::resize_file(file.path(), fileSize);
        ResourceFile pack;
        ASSERT_TRUE(pack.open(file.path()));

        const long peakBefore = peakMiB();
        TestSupport::LogCapture log;
        Buffer data;
        const TestSupport::IoCount io = TestSupport::ioOf([&] { data.reset(pack.load(std::string("dir/big"))); });
        EXPECT_EQ(data != nullptr, c.loads);
        EXPECT_EQ(log.contains("FAIL: ResourceFile.load: Plik \"big\" jest za duzy ("), !c.loads) << log.text();
        EXPECT_EQ(pack.getLastSize(), c.loads ? bound : 0u);
        // Of an entry whose stored bytes pass the bound nothing is read: the
        // sizes the list gives refuse it.
        const uint64_t readable = c.storedSize <= bound ? c.storedSize : 0;
        EXPECT_LE(io.bytesRead, readable + (64u << 10)) << io;
        if (!c.loads) {
            EXPECT_LT(peakMiB() - peakBefore, 32) << "MiB";
        }
        data.reset();

        // The whole pack, with the list before the data, is refused beyond the bound too.
        EXPECT_EQ(Buffer(pack.data(file.path())) != nullptr, fileSize <= bound);
        EXPECT_EQ(log.contains("FAIL: ResourceFile.data: Plik \"" + file.path() + "\" jest za duzy ("), fileSize > bound)
            << log.text();
    }
}
