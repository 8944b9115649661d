/*
 * Exercises Engine::IO::Resource, which reads whole files into terminated buffers, serves items
 * from packs named as "pack:item" or included into a search list, and keeps the size of the last
 * read for getSize. Every test starts in a fresh temporary "work" folder beside a "bin" folder,
 * because a name missing from work is retried under bin. Resource keeps its packs, search list and
 * aliases in static registries, so TearDown clears them before the next test. Results are checked
 * through return values, getSize after each call, and exact log lines taken by LogCapture.
 */
#include "engine/io/Resource.h"

#include "engine/io/ResourceFile.h"
#include "engine/io/filesystem.h"
#include "support/PackTestSupport.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Engine::IO::Resource;
using TestSupport::PackWriter;
using TestSupport::peakMiB;

namespace {

// Buffers from load and readRaw are released as arrays; wrapping each in Buffer frees it even when
// an expectation fails before the end of a test.
struct BufferDeleter {
    void operator()(char* p) const { delete[] p; }
};
typedef std::unique_ptr<char, BufferDeleter> Buffer;

// Runs in "work" of a temporary folder that also holds "bin", as the game's
// binary does beside its data; the registries are emptied afterwards.
class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("work"));
        std::filesystem::create_directories(root.file("bin"));
        // Entered only after both folders exist; from inside work the relative fallback prefix
        // ../bin reaches the bin folder made above.
        inWork.emplace(root.file("work"));
    }
    void TearDown() override {
        // The registries outlive the fixture, so they are emptied before the working directory is
        // restored; otherwise packs included by one test would answer names in the next.
        Resource::clear();
        inWork.reset();
    }
    void work(const std::string& name, const std::string& content) { root.write("work/" + name, content); }
    void bin(const std::string& name, const std::string& content) { root.write("bin/" + name, content); }
    // Gives "<null>" on failure so a mismatch prints readably, and checks the terminator one byte
    // past the data: for "abc" getSize is 3 and byte 3 must be '\0'.
    std::string loaded(const std::string& name) {
        Buffer data(Resource::load(name));
        if (!data)
            return "<null>";
        EXPECT_EQ(data.get()[Resource::getSize()], '\0');
        return std::string(data.get(), Resource::getSize());
    }

    TestSupport::TempDir root;
    std::optional<TestSupport::WorkingDir> inWork;
};

} // namespace

// An empty file still yields a buffer holding only the terminator, with size 0; only a failure
// gives null.
TEST_F(ResourceTest, LoadsFilesWithATerminator) {
    work("abc.txt", "abc");
    work("empty.txt", "");
    EXPECT_EQ(loaded("abc.txt"), "abc");
    EXPECT_EQ(Resource::getSize(), 3u);
    EXPECT_EQ(loaded("empty.txt"), "");
    EXPECT_EQ(Resource::getSize(), 0u);
}

// A name found in work wins over bin; find answers only for the name as given, so a file present
// only under bin is not found, though load reaches it.
TEST_F(ResourceTest, RetriesUnderBin) {
    bin("data/only_bin.txt", "from bin");
    work("data/both.txt", "from work");
    bin("data/both.txt", "from bin");
    EXPECT_EQ(loaded("data/only_bin.txt"), "from bin");
    EXPECT_EQ(loaded("data/both.txt"), "from work");
    EXPECT_FALSE(Resource::find("data/only_bin.txt"));
    EXPECT_TRUE(Resource::find("data/both.txt"));
}

// After a 3-byte load the failed one resets getSize to 0, and a plain missing name writes no log
// line, unlike readRaw elsewhere.
TEST_F(ResourceTest, MissingNameGivesNullWithoutALine) {
    work("abc.txt", "abc");
    EXPECT_EQ(loaded("abc.txt"), "abc");
    TestSupport::LogCapture log;
    EXPECT_EQ(Buffer(Resource::load("nowhere.txt")), nullptr);
    EXPECT_EQ(Resource::getSize(), 0u);
    EXPECT_EQ(log.text(), "");
}

// work/data is only a folder, so every lookup fails; work/shadow is a folder too, so load passes
// it over and takes the file of that name under bin.
TEST_F(ResourceTest, DirectoriesAreNoFiles) {
    std::filesystem::create_directories(root.file("work/data"));
    std::filesystem::create_directories(root.file("work/shadow"));
    bin("shadow", "file in bin");
    EXPECT_FALSE(Resource::findRaw("data"));
    EXPECT_FALSE(Resource::find("data"));
    EXPECT_EQ(Buffer(Resource::load("data")), nullptr);
    EXPECT_EQ(Resource::getSize(), 0u);
    EXPECT_EQ(loaded("shadow"), "file in bin");

    // readRaw, unlike load, logs a failure for a folder.
    TestSupport::LogCapture log;
    EXPECT_EQ(Buffer(Resource::readRaw("data")), nullptr);
    EXPECT_TRUE(log.contains("FAIL: Resource.readRaw: Nie udalo sie otworzyc pliku \"data\"")) << log.text();
}

TEST_F(ResourceTest, HostileFilesAreRefusedQuickly) {
    // A FIFO must not block any open, a device must not be read, and a sparse
    // file of 64 GB must be refused by its size before anything is allocated.
    int index = 0;
    // Each kind is made under both work and bin, so the retry under bin meets the same hostile
    // file and cannot turn the failure into a success.
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string name = "h" + std::to_string(index++);
        kind.make(root.file("work/" + name));
        kind.make(root.file("bin/" + name));
        // Only the sparse file is a regular file: the FIFO and the device fail at opening while it
        // fails by size, which decides the expected log line.
        const bool regular = std::string(kind.name) == "64 GB sparse file";
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        TestSupport::LogCapture log;

        EXPECT_EQ(Buffer(Resource::load(name)), nullptr);
        EXPECT_EQ(Resource::getSize(), 0u);
        EXPECT_EQ(Buffer(Resource::readRaw(name)), nullptr);
        EXPECT_EQ(Resource::getSize(), 0u);
        // A stream reads on demand, so a regular file of any size may have one.
        SDL_RWops* stream = Resource::getRW(name);
        EXPECT_EQ(stream != nullptr, regular);
        if (stream)
            SDL_RWclose(stream);
        EXPECT_FALSE(Resource::include(name));
        EXPECT_FALSE(Resource::includeList(name));

        // At most a pack's header of the sparse file: a FIFO's open would hang
        // here until the runner's timeout, a device or the 64 GB read on.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        // 64u << 10 is 65,536 bytes, room for a pack header but far short of a real read of the
        // sparse file, whose 68,719,476,736 bytes exceed the 67,108,864-byte limit in its log
        // line.
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 32);
        const std::string text = log.text();
        if (regular) {
            EXPECT_NE(text.find("FAIL: Resource.readRaw: Plik \"" + name + "\" jest za duzy (68719476736 B, limit "
                                "67108864 B)"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_NE(text.find("FAIL: Resource.readRaw: Nie udalo sie otworzyc pliku \"" + name + "\""),
                      std::string::npos)
                << text;
        }
        // Every kind also makes includeList fail with its own line, since the list file cannot be
        // read.
        EXPECT_NE(text.find("FAIL: Resource.includeList: Nie udalo sie wczytac pliku listy \"" + name + "\""),
                  std::string::npos);
    }
}

// The first case shows the bound is inclusive, the second that one byte more is refused, and the
// third that a size of 2^32, which truncated to 32 bits would be 0, is refused instead of read as
// an empty file.
TEST_F(ResourceTest, WholeFilesAreReadUpToTheBound) {
    struct Case {
        const char* name;
        uint64_t size;
        bool read;
    } cases[] = {
        {"exactly the bound", Resource::MAX_RAW_BYTES, true},
        {"one byte over", uint64_t(Resource::MAX_RAW_BYTES) + 1, false},
        {"beyond the 32-bit size", uint64_t(1) << 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewriting the file empty each round lets resize_file set the exact size from zero.
        work("big", "");
        // The grown file reads back as zeros, so its last byte and the terminator past it are both
        // '\0'.
        std::filesystem::resize_file(root.file("work/big"), c.size);
        TestSupport::LogCapture log;
        Buffer data(Resource::load("big"));
        EXPECT_EQ(data != nullptr, c.read);
        EXPECT_EQ(Resource::getSize(), c.read ? c.size : 0u);
        if (data) {
            EXPECT_EQ(data.get()[c.size - 1], '\0');
            EXPECT_EQ(data.get()[c.size], '\0');
        }
        // The size failure line must appear exactly in the refused cases.
        EXPECT_EQ(log.contains("jest za duzy"), !c.read) << log.text();
    }
}

TEST_F(ResourceTest, ReadRawOfAMissingFileFails) {
    TestSupport::LogCapture log;
    EXPECT_EQ(Buffer(Resource::readRaw("missing.txt")), nullptr);
    EXPECT_TRUE(log.contains("FAIL: Resource.readRaw: Nie udalo sie otworzyc pliku \"missing.txt\"")) << log.text();
}

// Such files report a size above zero but yield fewer bytes, so stopping short must make load fail
// instead of returning fewer bytes than the size claimed.
TEST_F(ResourceTest, ShortReadIsAFailure) {
    // Kernel attribute files report a full page but read back only a few bytes.
    const char* candidates[] = {"/sys/kernel/profiling", "/sys/kernel/mm/transparent_hugepage/enabled",
                                "/sys/power/state"};
    const char* path = nullptr;
    for (const char* candidate : candidates) {
        // findRaw filters out candidates that are missing or not plain files on this system; the
        // size check keeps only those claiming content.
        if (Resource::findRaw(candidate) && std::filesystem::file_size(candidate) > 0) {
            path = candidate;
            break;
        }
    }
    // On systems without these files the test is skipped rather than passed.
    if (!path)
        GTEST_SKIP() << "no kernel attribute file to read";
    TestSupport::LogCapture log;
    EXPECT_EQ(Buffer(Resource::load(path)), nullptr);
    EXPECT_EQ(Resource::getSize(), 0u);
    EXPECT_TRUE(log.contains(std::string("FAIL: Resource.readRaw: Nie udalo sie wczytac pliku \"") + path + "\""))
        << log.text();
}

// The named form of getSize reports 0 for a 3-byte file, and the last-load size also reads 0
// afterwards.
TEST_F(ResourceTest, GetSizeOfANameIsZero) {
    work("abc.txt", "abc");
    EXPECT_EQ(loaded("abc.txt"), "abc");
    EXPECT_EQ(Resource::getSize("abc.txt"), 0u);
    EXPECT_EQ(Resource::getSize(), 0u);
}

// Item b is stored compressed, so its getSize of 11 is the unpacked length of "packed item".
TEST_F(ResourceTest, NamesAPackExplicitly) {
    PackWriter writer;
    writer.add("shader/a.txt", "plain item").addCompressed("shader/b.txt", "packed item");
    work("game.crs", writer.bytes());
    work("shader/a.txt", "file, not item");

    EXPECT_EQ(loaded("game.crs:shader/a.txt"), "plain item");
    EXPECT_EQ(loaded("game.crs:shader/b.txt"), "packed item");
    EXPECT_EQ(Resource::getSize(), 11u);
    EXPECT_TRUE(Resource::find("game.crs:shader/a.txt"));
    EXPECT_TRUE(Resource::findRes("game.crs:shader/b.txt"));
    // findRaw looks only at plain files, so it does not see items inside a pack.
    EXPECT_FALSE(Resource::findRaw("game.crs:shader/a.txt"));
    EXPECT_FALSE(Resource::find("game.crs:shader/none.txt"));
    EXPECT_EQ(Buffer(Resource::load("game.crs:shader/none.txt")), nullptr);
    // A pack named explicitly is not searched for plain names.
    EXPECT_EQ(loaded("shader/a.txt"), "file, not item");
}

// A file literally named "nopack.crs:x.txt" exists, but the part before the colon is no pack: load
// and find refuse it, while getRW falls back to the plain file and reports its 17 bytes.
TEST_F(ResourceTest, UnopenablePackFallsBackOnlyForStreams) {
    work("nopack.crs:x.txt", "file with a colon");
    EXPECT_EQ(Buffer(Resource::load("nopack.crs:x.txt")), nullptr);
    EXPECT_FALSE(Resource::find("nopack.crs:x.txt"));
    SDL_RWops* rw = Resource::getRW("nopack.crs:x.txt");
    ASSERT_NE(rw, nullptr);
    EXPECT_EQ(SDL_RWsize(rw), 17);
    SDL_RWclose(rw);
}

// Included packs are searched in the order of include: first.crs answers a.txt, second.crs answers
// b.txt before the plain file, and c.txt comes from the file because no pack holds it, as
// findResourceFileWith's null shows.
TEST_F(ResourceTest, IncludedPacksAnswerPlainNames) {
    PackWriter first, second;
    first.add("data/a.txt", "a from first");
    second.add("data/a.txt", "a from second").add("data/b.txt", "b from second");
    work("first.crs", first.bytes());
    work("second.crs", second.bytes());
    work("data/b.txt", "b from file");
    work("data/c.txt", "c from file");

    EXPECT_TRUE(Resource::include("first.crs"));
    EXPECT_TRUE(Resource::include("second.crs"));
    // A failed include leaves the packs already included in place.
    EXPECT_FALSE(Resource::include("missing.crs"));
    EXPECT_EQ(loaded("data/a.txt"), "a from first");
    EXPECT_EQ(loaded("data/b.txt"), "b from second");
    EXPECT_EQ(loaded("data/c.txt"), "c from file");
    EXPECT_EQ(Resource::findResourceFileWith("data/c.txt"), nullptr);
    ASSERT_NE(Resource::findResourceFileWith("data/b.txt"), nullptr);

    TestSupport::LogCapture log;
    SDL_RWops* rw = Resource::getRW("data/b.txt");
    ASSERT_NE(rw, nullptr);
    // 13 is the length of "b from second", and the debug line shows the stream came from the pack,
    // not from data/b.txt.
    EXPECT_EQ(SDL_RWsize(rw), 13);
    SDL_RWclose(rw);
    EXPECT_TRUE(log.contains("DBG : Resource.getRW: Resfile")) << log.text();
}

// list.ini names two packs and both are counted. In short.ini the first entry "a" is no pack, and
// the list still succeeds with 0 counted and b.crs left out. In broken.ini the missing second pack
// fails the call with no summary line, yet a.crs stays included and b.crs after it is not.
TEST_F(ResourceTest, IncludeList) {
    PackWriter a, b;
    a.add("one", "1");
    b.add("two", "2");
    work("a.crs", a.bytes());
    work("b.crs", b.bytes());
    work("list.ini", "[list]\n0=a.crs\n1=b.crs\n");
    work("short.ini", "[list]\n0=a\n1=b.crs\n");
    work("broken.ini", "[list]\n0=a.crs\n1=missing.crs\n2=b.crs\n");

    {
        TestSupport::LogCapture log;
        EXPECT_TRUE(Resource::includeList("list.ini"));
        EXPECT_TRUE(log.contains("INFO: Resource.includeList: Wczytano 2 resfile")) << log.text();
        EXPECT_EQ(loaded("two"), "2");
    }
    // Emptying between blocks keeps each list's packs from answering for the next.
    Resource::clear();
    {
        TestSupport::LogCapture log;
        EXPECT_TRUE(Resource::includeList("short.ini"));
        EXPECT_TRUE(log.contains("INFO: Resource.includeList: Wczytano 0 resfile")) << log.text();
        EXPECT_FALSE(Resource::find("two"));
    }
    Resource::clear();
    {
        TestSupport::LogCapture log;
        EXPECT_FALSE(Resource::includeList("broken.ini"));
        EXPECT_FALSE(log.contains("Wczytano"));
        EXPECT_EQ(loaded("one"), "1");
        EXPECT_FALSE(Resource::find("two"));
        EXPECT_FALSE(Resource::includeList("missing.ini"));
        EXPECT_TRUE(log.contains("FAIL: Resource.includeList: Nie udalo sie wczytac pliku listy \"missing.ini\""));
    }
}

TEST_F(ResourceTest, IncludeListOfAFolderFails) {
    // The relative name lands in work, the current folder set by the fixture.
    std::filesystem::create_directories("folder.ini");
    TestSupport::LogCapture log;
    EXPECT_FALSE(Resource::includeList("folder.ini"));
    EXPECT_TRUE(log.contains("FAIL: Resource.includeList: Nie udalo sie wczytac pliku listy \"folder.ini\""))
        << log.text();
    EXPECT_FALSE(log.contains("Wczytano"));
}

// Only names ending in "crs" count, matched case-sensitively and without needing a dot: "bcrs" is
// taken, "c.CRS" and notes.txt are not.
TEST_F(ResourceTest, IncludeDirTakesFilesEndingInCrs) {
    PackWriter a, b, c;
    a.add("from_a", "a");
    b.add("from_b", "b");
    c.add("from_c", "c");
    work("packs/a.crs", a.bytes());
    work("packs/bcrs", b.bytes());
    work("packs/c.CRS", c.bytes());
    work("packs/notes.txt", "not a pack");

    EXPECT_TRUE(Resource::includeDir("packs"));
    EXPECT_EQ(loaded("from_a"), "a");
    EXPECT_EQ(loaded("from_b"), "b");
    EXPECT_FALSE(Resource::find("from_c"));

    TestSupport::LogCapture log;
    EXPECT_FALSE(Resource::includeDir("no_such_dir"));
    EXPECT_TRUE(log.contains("FAIL: Resource.includeDir: Nie znaleziono folderu \"no_such_dir\" lub jest on pusty"));
}

TEST_F(ResourceTest, IncludeDirFollowsTheListingOrder) {
    PackWriter a, b;
    a.add("same", "a");
    b.add("same", "b");
    work("packs/a.crs", a.bytes());
    work("packs/b.crs", b.bytes());
    std::vector<std::string> names;
    Engine::IO::listdir("packs", names);
    // "." and ".." are shorter, so the first five-letter name is whichever of a.crs and b.crs the
    // listing gives first; the pack included first answers "same", so its first letter is the
    // expected content.
    auto firstPack = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.size() == 5; });
    ASSERT_NE(firstPack, names.end());

    EXPECT_TRUE(Resource::includeDir("packs"));
    EXPECT_EQ(loaded("same"), firstPack->substr(0, 1));
}

TEST_F(ResourceTest, SymlinksNameAPack) {
    PackWriter writer;
    writer.add("item", "through alias");
    work("real.crs", writer.bytes());

    TestSupport::LogCapture log;
    // An alias loads its target when added, as the failure for missing.crs shows, and names it
    // only in "alias:item" form.
    Resource::symlinkAdd("alias", "real.crs");
    EXPECT_TRUE(log.contains("DBG : Resource.symlinkAdd: alias -> real.crs")) << log.text();
    EXPECT_EQ(loaded("alias:item"), "through alias");
    EXPECT_EQ(loaded("real.crs:item"), "through alias");
    // An alias does not put its pack into the search list.
    EXPECT_FALSE(Resource::find("item"));

    Resource::symlinkAdd("alias", "real.crs");
    EXPECT_TRUE(log.contains("INFO: Resource.symlinkAdd: Zastepowanie \"alias\""));
    Resource::symlinkAdd("other", "missing.crs");
    EXPECT_TRUE(log.contains("FAIL: Resource.symlinkAdd: Nie udalo sie wczytac \"missing.crs\""));
    EXPECT_FALSE(Resource::find("other:item"));

    // Deleting the alias leaves the pack reachable under its own file name.
    Resource::symlinkDel("alias");
    EXPECT_FALSE(Resource::find("alias:item"));
    EXPECT_EQ(loaded("real.crs:item"), "through alias");
}

// a.crs is included and b.crs opened twice, yet clear counts 2 packs, so a second open of the same
// name adds none.
TEST_F(ResourceTest, ClearReportsTheOpenPacks) {
    PackWriter writer;
    writer.add("item", "x");
    work("a.crs", writer.bytes());
    work("b.crs", writer.bytes());
    ASSERT_TRUE(Resource::include("a.crs"));
    ASSERT_TRUE(Resource::open("b.crs"));
    ASSERT_TRUE(Resource::open("b.crs"));

    TestSupport::LogCapture log;
    Resource::clear();
    EXPECT_TRUE(log.contains("INFO: Resource.clear: Czyszczenie, 2 resfile")) << log.text();
    EXPECT_TRUE(log.contains("OK  : Resource.clear: Wyczyszczono"));
    EXPECT_FALSE(Resource::find("item"));
}

// listdir appends after what names already holds and counts the entries it adds, "." and ".."
// included; the sort skips the kept first entry so the check does not depend on listing order.
TEST_F(ResourceTest, ListsDirectoriesAndFileTimes) {
    work("dir/one", "1");
    work("dir/two", "2");
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(Engine::IO::listdir("dir", names), 4);
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", ".", "..", "one", "two"}));
    // A missing folder adds nothing and returns 0; the file times also give 0 for a missing name.
    EXPECT_EQ(Engine::IO::listdir("missing", names), 0);

    EXPECT_GT(Engine::IO::filemtime("dir/one"), 0);
    EXPECT_GT(Engine::IO::filectime("dir/one"), 0);
    EXPECT_EQ(Engine::IO::filemtime("missing"), 0);
    EXPECT_EQ(Engine::IO::filectime("missing"), 0);
}

// A pack opened by name stays cached while the program runs; the process must
// still end without it leaking (the sanitizer build checks at exit).
TEST_F(ResourceTest, PacksStillOpenAtExitAreReleased) {
    PackWriter writer;
    writer.add("a.txt", "item");
    work("exit.crs", writer.bytes());
    // The child exits with 1 if the load failed, so the test fails on a failed read as well as on
    // a leak report.
    EXPECT_EXIT(
        {
            Buffer data(Resource::load("exit.crs:a.txt"));
            exit(data ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
