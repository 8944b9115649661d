/*
 * Exercises the Ini reader and writer through real files in a temporary folder. open loads the
 * key/value lines of one named section into a map, get and set read and change that map,
 * getFirst/getNext walk it, and save writes it back under a section header. The entriesOf helper
 * drains that walk into a std::map, so each test can compare the whole contents in one step. Other
 * tests hand open and save FIFOs, devices, sparse or oversized files and a file size limit. Thread
 * I/O and peak memory counters then check that these are refused without being read, leaving the
 * map and any old file unchanged.
 */
#include "engine/utils/Ini.h"

#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using Engine::Utils::Ini;
using TestSupport::peakMiB;

namespace {

// Ordered map, so two Entries compare equal no matter in which order getFirst/getNext hand the
// pairs out.
typedef std::map<std::string, std::string> Entries;

// Calls getFirst once, then getNext until one of them returns false; a key reported twice would
// keep only its last value here.
Entries entriesOf(Ini& ini) {
    Entries out;
    std::string key, value;
    for (bool more = ini.getFirst(key, value); more; more = ini.getNext(key, value))
        out[key] = value;
    return out;
}

} // namespace

// Only the first [list] block is read, up to the next header. The second 0=b replaces 0=a, the ';'
// line and the bare 'x' yield nothing, and the later [list] with 1=c is ignored, leaving {0: b}.
TEST(IniTest, ReadsOnlyTheFirstOccurrenceOfTheSection) {
    TestSupport::TempDir dir;
    dir.write("a.ini", "[other]\nk=1\n[list]\n0=a\n; note\n0=b\nx\n[list]\n1=c\n");
    Ini ini;
    ASSERT_TRUE(ini.open(dir.file("a.ini"), "list"));
    EXPECT_EQ(entriesOf(ini), (Entries{{"0", "b"}}));
}

// The split happens at the first '=' after the line's first character, with no trimming. So '=k=v'
// gives key '=k' and value 'v', while '=v' finds no '=' past position 0 and yields nothing.
TEST(IniTest, SplitsLinesWithoutTrimming) {
    struct Case {
        const char* line;
        Entries expected;
    };
    // Blanks, tabs and a trailing carriage return are kept in both halves, and lines that are
    // empty, lack '=', or start with ';' or '[' yield no pair.
    const Case cases[] = {
        {"key = value", {{"key ", " value"}}},
        {"k=", {{"k", ""}}},
        {"=v", {}},
        {"=k=v", {{"=k", "v"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"k=v\r", {{"k", "v\r"}}},
        {"", {}},
        {"no pair", {}},
        {"\tk\t=\t", {{"\tk\t", "\t"}}},
        {";k=v", {}},
        {"[s]x", {}},
        {"last=no newline", {{"last", "no newline"}}},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        // No newline follows the case line, so every case is also read as a last line that ends at
        // end of file.
        dir.write("a.ini", std::string("[s]\n") + c.line);
        Ini ini;
        ASSERT_TRUE(ini.open(dir.file("a.ini"), "s"));
        EXPECT_EQ(entriesOf(ini), c.expected);
    }
}

// Each header is compared with the requested name exactly: case and inner blanks count, a leading
// blank means no header, and text after ']' or a missing ']' does not matter; '[]' selects the
// empty name.
TEST(IniTest, SectionNamesMatchExactly) {
    struct Case {
        const char* header;
        const char* section;
        bool found;
    };
    const Case cases[] = {
        {"[list]", "list", true},
        {"[list] trailing", "list", true},
        {"[list", "list", true},
        {"[List]", "list", false},
        {"[list ]", "list", false},
        {" [list]", "list", false},
        {"[list]\r", "list", true},
        {"[]", "", true},
    };
    TestSupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        dir.write("a.ini", std::string(c.header) + "\nk=v\n");
        Ini ini;
        ASSERT_TRUE(ini.open(dir.file("a.ini"), c.section));
        // Found means the single k=v line under the header reached the map, and not found means it
        // was skipped.
        EXPECT_EQ(entriesOf(ini).size(), c.found ? 1u : 0u);
    }
}

// The key length limit is inclusive at 1023: that key is kept and the 1024-character key on the
// next line is dropped with its value.
TEST(IniTest, KeysUpTo1023Characters) {
    TestSupport::TempDir dir;
    std::string longest(1023, 'k');
    std::string tooLong(1024, 'q');
    dir.write("a.ini", "[s]\n" + longest + "=1\n" + tooLong + "=2\n");
    Ini ini;
    ASSERT_TRUE(ini.open(dir.file("a.ini"), "s"));
    EXPECT_EQ(entriesOf(ini), (Entries{{longest, "1"}}));
}

// A failed open leaves the earlier map as it was, but a successful one replaces it even when the
// section is absent.
TEST(IniTest, OpenFailureKeepsTheMap) {
    TestSupport::TempDir dir;
    Ini ini;
    ini.set("kept", "1");
    EXPECT_FALSE(ini.open(dir.file("missing.ini"), "s"));
    EXPECT_EQ(entriesOf(ini), (Entries{{"kept", "1"}}));
    // A folder opens as an empty stream on Linux, but it is no INI file.
    EXPECT_FALSE(ini.open(dir.path(), "s"));
    EXPECT_EQ(entriesOf(ini), (Entries{{"kept", "1"}}));

    dir.write("a.ini", "[t]\nk=v\n");
    EXPECT_TRUE(ini.open(dir.file("a.ini"), "s"));
    // The file holds only section t, so opening s succeeds with no pairs and 'kept' is gone.
    EXPECT_TRUE(entriesOf(ini).empty());
}

// get of an absent key returns an empty string and also inserts that key with an empty value, so a
// and c end up beside b and are saved.
TEST(IniTest, GetOfMissingKeyAddsIt) {
    TestSupport::TempDir dir;
    Ini ini;
    ini.set("b", "2");
    EXPECT_EQ(ini.get("a"), "");
    // The stale text shows that the two-argument get overwrites its output with the empty value.
    std::string value = "stale";
    ini.get("c", value);
    EXPECT_EQ(value, "");
    EXPECT_EQ(entriesOf(ini), (Entries{{"a", ""}, {"b", "2"}, {"c", ""}}));
    ASSERT_TRUE(ini.save(dir.file("a.ini"), "s"));
    // save writes the header line, then one key=value line per entry, here in sorted key order a,
    // b, c.
    EXPECT_EQ(TestSupport::readFile(dir.file("a.ini")), "[s]\na=\nb=2\nc=\n");
}

// On an empty map both getFirst and getNext report false; after clear, getNext reports false and
// leaves key and value as the last successful call set them.
TEST(IniTest, IterationStopsAfterClear) {
    Ini ini;
    std::string key, value;
    EXPECT_FALSE(ini.getFirst(key, value));
    EXPECT_FALSE(ini.getNext(key, value));
    ini.set("a", "1");
    ini.set("b", "2");
    ASSERT_TRUE(ini.getFirst(key, value));
    EXPECT_EQ(key, "a");
    ini.clear();
    EXPECT_FALSE(ini.getNext(key, value));
    EXPECT_EQ(key, "a");
}

// Blanks around keys and values and an '=' inside a value survive the round trip, since reading
// neither trims nor splits past the first '='.
TEST(IniTest, SaveThenOpenRestoresTheMap) {
    TestSupport::TempDir dir;
    Ini written;
    written.set("0", "data/pack.crs");
    written.set("key with blanks ", " value with = sign ");
    written.set("z", "");
    ASSERT_TRUE(written.save(dir.file("a.ini"), "list"));

    Ini read;
    ASSERT_TRUE(read.open(dir.file("a.ini"), "list"));
    EXPECT_EQ(entriesOf(read), entriesOf(written));
}

// save reports false when the folder of the target path does not exist.
TEST(IniTest, SaveFailsWhereNoFileCanBeMade) {
    TestSupport::TempDir dir;
    Ini ini;
    ini.set("a", "1");
    EXPECT_FALSE(ini.save(dir.file("no/such/folder/a.ini"), "s"));
}

TEST(IniTest, HostileFilesAreRefusedQuicklyAndKeepTheMap) {
    // A FIFO must not block the open, a device must not be read, and a sparse
    // file of 64 GB is refused by its size without being read.
    TestSupport::TempDir dir;
    // The counter gives each hostile kind its own file name.
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("h" + std::to_string(index++) + ".ini");
        kind.make(path);
        Ini ini;
        ini.set("kept", "1");
        // Peak memory and thread I/O are sampled just before the open, so the refusal can be held
        // to at most 64u << 10 = 65536 bytes read and under 32 MiB of added peak memory.
        const long peakBefore = peakMiB();
        const TestSupport::IoCount before = TestSupport::threadIo();
        EXPECT_FALSE(ini.open(path, "s"));
        EXPECT_EQ(entriesOf(ini), (Entries{{"kept", "1"}}));
        // Refused before its text is read: a FIFO's open would hang here, a device read on.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LT(peakMiB() - peakBefore, 32);
    }
}

// The bound is inclusive: a file of exactly MAX_FILE_BYTES is parsed, while one byte more is
// refused and leaves the map.
TEST(IniTest, FilesAreReadUpToTheBound) {
    TestSupport::TempDir dir;
    struct Case {
        const char* name;
        uint64_t size;
        bool read;
    } cases[] = {
        {"exactly the bound", Ini::MAX_FILE_BYTES, true},
        {"one byte over", Ini::MAX_FILE_BYTES + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("big.ini");
        {
            std::ofstream out(path, std::ios::trunc);
            out << "[s]\nk=v\n";
        }
        // The rest of the file is zero bytes: one long line without "=".
        std::filesystem::resize_file(path, c.size);
        Ini ini;
        ini.set("kept", "1");
        EXPECT_EQ(ini.open(path, "s"), c.read);
        // The zero padding forms one long line without '=', so the only pair read is k=v.
        EXPECT_EQ(entriesOf(ini), c.read ? (Entries{{"k", "v"}}) : (Entries{{"kept", "1"}}));
    }
}

TEST(IniTest, SaveNeverBlocksAndWritesOnlyRegularFiles) {
    // A FIFO without a reader blocked the save's open for ever.
    TestSupport::TempDir dir;
    int index = 0;
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file("h" + std::to_string(index++) + ".ini");
        kind.make(path);
        // Only a target that is already a regular file may be written. For every other kind save
        // must return false and write zero bytes.
        const bool regular = std::filesystem::is_regular_file(path);
        Ini ini;
        ini.set("a", "1");
        const TestSupport::IoCount before = TestSupport::threadIo();
        EXPECT_EQ(ini.save(path, "s"), regular);
        // The save writes its few bytes to a regular file alone, and reads nothing
        // back: an open that waited for a FIFO's reader would hang here.
        const TestSupport::IoCount io = TestSupport::ioSince(before);
        EXPECT_LE(io.bytesRead, 64u << 10) << io;
        EXPECT_LE(io.bytesWritten, regular ? 64u << 10 : 0u) << io;
        if (regular) {
            // For the regular kind the old content is replaced entirely by the two lines of the
            // new map.
            EXPECT_EQ(TestSupport::readFile(path), "[s]\na=1\n");
        }
    }
}

// A save that fails (a full disk, made by a file size limit) leaves the file
// exactly as it was, with nothing beside it; it used to be emptied first.
TEST(IniTest, AFailedSaveLeavesTheFileAsItWas) {
    // old is the text that must survive the failed save byte for byte.
    TestSupport::TempDir dir;
    const std::string old = "[list]\n0=data/pack.crs\n";
    dir.write("a.ini", old);
    Ini ini;
    // The 4096-byte value makes the output larger than the 1024-byte file size limit set below, so
    // writing it fails partway.
    ini.set("0", std::string(4096, 'x'));
    {
        TestSupport::FileSizeLimit limit(1024);
        EXPECT_FALSE(ini.save(dir.file("a.ini"), "list"));
    }
    EXPECT_EQ(TestSupport::readFile(dir.file("a.ini")), old);
    // This entriesOf lists folder entries rather than Ini pairs; a lone a.ini means the save left
    // nothing beside it.
    EXPECT_EQ(TestSupport::entriesOf(dir.path()), std::vector<std::string>{"a.ini"});
}

// A link stays a link and the file keeps its mode; a new file takes the umask.
TEST(IniTest, SaveKeepsLinksAndModesAndNewFilesTakeTheUmask) {
    // Each umask gets its own folder. A new file gets 0666 minus the masked bits, so 0664 for 002
    // and 0644 for 022.
    for (mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TestSupport::Umask umask(mask);
        TestSupport::TempDir dir;
        Ini ini;
        ini.set("a", "1");
        ASSERT_TRUE(ini.save(dir.file("new.ini"), "s"));
        EXPECT_EQ(TestSupport::modeOf(dir.file("new.ini")), int(0666 & ~mask));

        dir.write("real.ini", "[s]\nold=1\n");
        // 0600 differs from both umask results, so finding it after the save shows the existing
        // file kept its mode.
        ASSERT_EQ(0, chmod(dir.file("real.ini").c_str(), 0600));
        // The link target is relative, so it resolves to real.ini in the same folder.
        ASSERT_EQ(0, symlink("real.ini", dir.file("link.ini").c_str()));
        ASSERT_TRUE(ini.save(dir.file("link.ini"), "s"));
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
        EXPECT_EQ(TestSupport::readFile(dir.file("real.ini")), "[s]\na=1\n");
        EXPECT_EQ(TestSupport::modeOf(dir.file("real.ini")), 0600);
        // Exactly three names remain, so writing through the link made no extra file.
        EXPECT_EQ(TestSupport::entriesOf(dir.path()), (std::vector<std::string>{"link.ini", "new.ini", "real.ini"}));
    }
}
