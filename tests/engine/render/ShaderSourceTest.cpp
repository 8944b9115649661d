// The sectioned shader source reader: no GL is needed to read sources.
#include "engine/render/Shader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>

using Engine::Render::Shader;
using TestSupport::LogCapture;
using TestSupport::occurrences;
using TestSupport::peakMiB;
using TestSupport::TempDir;

// A shader deletes its program when it goes: a copy would release it twice, so none may be made.
static_assert(!std::is_copy_constructible_v<Shader> && !std::is_copy_assignable_v<Shader>);

namespace {

struct Texts {
    bool ok = false;
    std::string vertex;
    std::string fragment;
};

Texts read(const std::string& path, bool vertexSection = true) {
    Shader shader;
    Texts texts;
    texts.ok = shader.load(path, texts.vertex, texts.fragment, vertexSection, 0);
    return texts;
}

const std::string LIMIT_LINE = "Kod shadera z dolaczonymi plikami przekracza 1048576 bajtow";

// How many times a file was taken into the source (its own line each time).
size_t visits(LogCapture& log) {
    return occurrences(log.text(), "] Wczytano kod shadera");
}

// Writes `lines` copies of the line in pieces, so the test itself never holds the file.
void writeRepeated(const std::string& path, const std::string& line, size_t lines) {
    std::string piece;
    for (size_t i = 0; i < 4096; ++i)
        piece += line;
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (size_t written = 0; written < lines; written += 4096) {
        const size_t count = std::min<size_t>(4096, lines - written);
        ASSERT_EQ(std::fwrite(piece.data(), line.size(), count, file), count);
    }
    std::fclose(file);
}

TEST(ShaderSourceTest, LinesGoToTheirSections) {
    struct Case {
        const char* name;
        std::string source;
        bool startInVertex;
        const char* vertex;
        const char* fragment;
    };
    const Case cases[] = {
        {"no directive: all vertex", "a\nb\n", true, "a\nb\n", ""},
        {"LF", "#pragma kelvarix vertex\na\n\n#pragma kelvarix fragment\nb\n", true, "a\n", "b\n"},
        {"CR LF", "#pragma kelvarix vertex\r\na\r\n\r\n#pragma kelvarix fragment\r\nb\r\n", true, "a\n", "b\n"},
        {"CR", "#pragma kelvarix vertex\ra\r\r#pragma kelvarix fragment\rb\r", true, "a\n", "b\n"},
        {"blank lines vanish", "a\n\n\n  \nb", true, "a\n  \nb\n", ""},
        {"bare marker and unknown command vanish", "#pragma kelvarix\n#pragma kelvarix geometry\na", true, "a\n", ""},
        {"other pragmas, indented directives and GLSL lines are copied",
         "#version 330\n#pragma once\n #pragma kelvarix fragment\n\t#pragma kelvarix fragment\n#pragmakelvarix x\n"
         "#PRAGMA kelvarix fragment\n",
         true,
         "#version 330\n#pragma once\n #pragma kelvarix fragment\n\t#pragma kelvarix fragment\n#pragmakelvarix x\n"
         "#PRAGMA kelvarix fragment\n",
         ""},
        {"runs of blanks and tabs separate the words", "#pragma  kelvarix\t \tfragment   extra words\nx", true, "",
         "x\n"},
        {"a fragment file starts in the fragment section", "x\n#pragma kelvarix vertex\ny", false, "y\n", "x\n"},
        {"a zero byte ends the text", std::string("a\nb\0c\nd\n", 9), true, "a\nb\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("s.glsl", c.source);
        const Texts texts = read(dir.file("s.glsl"), c.startInVertex);
        EXPECT_TRUE(texts.ok);
        EXPECT_EQ(texts.vertex, c.vertex);
        EXPECT_EQ(texts.fragment, c.fragment);
    }
}

TEST(ShaderSourceTest, VertexFileThatSwitchesFeedsTheFragmentTextFirst) {
    TempDir dir;
    dir.write("s.vs", "v1\n#pragma kelvarix fragment\nf-from-vs\n");
    dir.write("s.fs", "f-from-fs\n");
    Shader shader;
    std::string vertex, fragment;
    ASSERT_TRUE(shader.load(dir.file("s.vs"), vertex, fragment, true, 0));
    ASSERT_TRUE(shader.load(dir.file("s.fs"), vertex, fragment, false, 0));
    EXPECT_EQ(vertex, "v1\n");
    EXPECT_EQ(fragment, "f-from-vs\nf-from-fs\n");
}

TEST(ShaderSourceTest, IncludesFollowTheSectionButKeepTheirSwitches) {
    struct Case {
        const char* name;
        const char* top;
        const char* include;
        const char* vertex;
        const char* fragment;
    };
    // After an include the includer goes on in its own section, whatever the include switched to.
    const Case cases[] = {
        {"include in the vertex section", "#pragma kelvarix include inc.glsl\nafter\n",
         "inc1\n#pragma kelvarix fragment\ninc2\n", "inc1\nafter\n", "inc2\n"},
        {"include in the fragment section", "#pragma kelvarix fragment\n#pragma kelvarix include inc.glsl\nafter\n",
         "inc1\n#pragma kelvarix vertex\ninc2\n", "inc2\n", "inc1\nafter\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("top.glsl", c.top);
        dir.write("inc.glsl", c.include);
        const Texts texts = read(dir.file("top.glsl"));
        EXPECT_TRUE(texts.ok);
        EXPECT_EQ(texts.vertex, c.vertex);
        EXPECT_EQ(texts.fragment, c.fragment);
    }
}

TEST(ShaderSourceTest, IncludePathsAreJoinedToTheIncludersFolderNotNormalised) {
    TempDir dir;
    dir.write("shader/a.glsl", "#pragma kelvarix include common.glsl\n#pragma kelvarix include ../lib/x.glsl\n");
    dir.write("shader/common.glsl", "common\n");
    dir.write("lib/x.glsl", "x\n");
    LogCapture log;
    const Texts texts = read(dir.file("shader/a.glsl"));
    EXPECT_TRUE(texts.ok);
    EXPECT_EQ(texts.vertex, "common\nx\n");
    const std::string top = dir.file("shader/a.glsl");
    EXPECT_TRUE(log.contains("DBG : Shader.load: [ 0: " + top + "] \n"));
    EXPECT_TRUE(log.contains("DBG : Shader.load: [ 0: " + top + "][include \"" + dir.file("shader/common.glsl") +
                             "\"]"));
    EXPECT_TRUE(log.contains("DBG : Shader.load: [ 1: " + dir.file("shader/../lib/x.glsl") + "] Wczytano"));
}

TEST(ShaderSourceTest, TopFileWithoutAFolderIncludesRelativeToTheWorkingDirectory) {
    TempDir dir;
    dir.write("a.glsl", "#pragma kelvarix include b.glsl\n");
    dir.write("b.glsl", "b\n");
    TestSupport::WorkingDir inDir(dir.path());
    LogCapture log;
    const Texts texts = read("a.glsl");
    EXPECT_TRUE(log.contains("[include \"b.glsl\"]"));
    EXPECT_TRUE(texts.ok);
    EXPECT_EQ(texts.vertex, "b\n");
}

TEST(ShaderSourceTest, IncludeWithoutAPathFailsWithTheIndexAmongNonEmptyLines) {
    TempDir dir;
    dir.write("s.glsl", "a\n\n\nb\n#pragma kelvarix include\nnever\n");
    LogCapture log;
    const Texts texts = read(dir.file("s.glsl"));
    EXPECT_FALSE(texts.ok);
    EXPECT_TRUE(log.contains("FAIL: Shader.load: [ 0: " + dir.file("s.glsl") +
                             "] Nie podano sciezki do pliku (linia 2)"));
}

TEST(ShaderSourceTest, MissingFileOrIncludeFailsTheWholeChain) {
    TempDir dir;
    dir.write("top.glsl", "#pragma kelvarix include middle.glsl\n");
    dir.write("middle.glsl", "#pragma kelvarix include nowhere.glsl\n");
    LogCapture log;
    EXPECT_FALSE(read(dir.file("top.glsl")).ok);
    EXPECT_TRUE(log.contains("FAIL: Shader.load: Nie udalo sie wczytac \"" + dir.file("nowhere.glsl") + "\""));
    EXPECT_FALSE(read(dir.file("absent.glsl")).ok);
}

TEST(ShaderSourceTest, SelfIncludeStopsBelowTheDepthLimitWithoutALine) {
    TempDir dir;
    dir.write("self.glsl", "line\n#pragma kelvarix include self.glsl\n");
    LogCapture log;
    const Texts texts = read(dir.file("self.glsl"));
    EXPECT_FALSE(texts.ok);
    // The top file and 32 levels of includes are read; the 33rd is refused.
    EXPECT_EQ(occurrences(texts.vertex, "line\n"), 33u);
    const std::string path = dir.file("self.glsl");
    EXPECT_TRUE(log.contains("[32: " + path + "] Wczytano"));
    EXPECT_FALSE(log.contains("[33: "));
    EXPECT_FALSE(log.contains("FAIL"));
}

TEST(ShaderSourceTest, AFileIncludedAgainIsReadIntoTheSectionOfEachInclude) {
    TempDir dir;
    dir.write("top.glsl", "#pragma kelvarix include common.glsl\n#pragma kelvarix include common.glsl\n"
                          "#pragma kelvarix fragment\n#pragma kelvarix include common.glsl\n");
    dir.write("common.glsl", "shared\n");
    const Texts texts = read(dir.file("top.glsl"));
    EXPECT_TRUE(texts.ok);
    EXPECT_EQ(texts.vertex, "shared\nshared\n");
    EXPECT_EQ(texts.fragment, "shared\n");
}

// Lines of 1023 characters: with its line end each counts 1 KiB of source.
TEST(ShaderSourceTest, SourceUpToTheSizeLimitIsRead) {
    const size_t lines = Shader::MAX_SOURCE_SIZE / 1024;
    const std::string line(1023, 'x');
    struct Case {
        const char* name;
        size_t lines;
        bool ok;
    };
    const Case cases[] = {{"at the limit", lines, true}, {"one line past it", lines + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string text;
        for (size_t i = 0; i < c.lines; ++i)
            text += line + "\n";
        dir.write("big.glsl", text);
        LogCapture log;
        const Texts texts = read(dir.file("big.glsl"));
        EXPECT_EQ(texts.ok, c.ok);
        EXPECT_EQ(log.contains("FAIL: Shader.load: [ 0: " + dir.file("big.glsl") +
                               "] Kod shadera z dolaczonymi plikami przekracza 1048576 bajtow"),
                  !c.ok);
    }
}

// Each file includes the next one twice, so the text doubles with every level:
// the work stops at the size limit instead of growing with 2 to the depth.
TEST(ShaderSourceTest, IncludesThatMultiplyStopQuickly) {
    for (int files : {19, Shader::MAX_INCLUDE_LEVEL + 1}) {
        SCOPED_TRACE(files);
        TempDir dir;
        for (int i = 0; i + 1 < files; ++i) {
            const std::string next = "f" + std::to_string(i + 1) + ".glsl";
            dir.write("f" + std::to_string(i) + ".glsl", "level " + std::to_string(i) + "\n#pragma kelvarix include " +
                                                              next + "\n#pragma kelvarix include " + next + "\n");
        }
        dir.write("f" + std::to_string(files - 1) + ".glsl", "leaf\n");
        LogCapture log;
        const Texts texts = read(dir.file("f0.glsl"));
        EXPECT_FALSE(texts.ok);
        EXPECT_TRUE(log.contains("Kod shadera z dolaczonymi plikami przekracza 1048576 bajtow"));
        EXPECT_LE(texts.vertex.size(), Shader::MAX_SOURCE_SIZE);
        // Every visit of a file counts its bytes, 5 at least ("leaf\n"), so the
        // visits stop within the limit; without it they were 2 to the depth
        // (half a million for 19 files) and took hours for the deepest.
        EXPECT_GT(visits(log), 0u) << "no line tells a visit";
        EXPECT_LE(visits(log), Shader::MAX_SOURCE_SIZE / 5);
    }
}

// Blank lines and the bytes after a zero byte reach no stage, but they are read,
// so they count: a file of blank lines cannot make the reading cheap to repeat.
TEST(ShaderSourceTest, EveryByteReadCountsTowardsTheLimit) {
    const size_t limit = Shader::MAX_SOURCE_SIZE;
    const std::string include = "#pragma kelvarix include inc.glsl\n";
    struct Case {
        const char* name;
        std::string top;
        std::string included; // written as inc.glsl when not empty
        bool ok;
    };
    const Case cases[] = {
        {"blank lines up to the limit", "x\n" + std::string(limit - 2, '\n'), "", true},
        {"one blank line past it", "x\n" + std::string(limit - 1, '\n'), "", false},
        {"CR LF blank lines past it", "x\n" + std::string(limit - 1, '\r'), "", false},
        {"bytes after a zero byte up to the limit", std::string("x\n\0", 3) + std::string(limit - 3, 'y'), "", true},
        {"bytes after a zero byte past it", std::string("x\n\0", 3) + std::string(limit - 2, 'y'), "", false},
        {"blank lines of an include up to the limit", include, "x\n" + std::string(limit - include.size() - 2, '\n'),
         true},
        {"blank lines of an include past it", include, "x\n" + std::string(limit - include.size() - 1, '\n'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("s.glsl", c.top);
        if (!c.included.empty())
            dir.write("inc.glsl", c.included);
        LogCapture log;
        const Texts texts = read(dir.file("s.glsl"));
        EXPECT_EQ(texts.ok, c.ok);
        EXPECT_EQ(log.contains(LIMIT_LINE), !c.ok) << log.text();
        if (c.ok) {
            EXPECT_EQ(texts.vertex, "x\n");
        }
    }
}

// Each file includes the next under two spellings of one path, then holds blank
// lines: one spelling is the same file as the other, and the blank lines count, so
// the reading stops after about a megabyte, however the paths are spelt.
TEST(ShaderSourceTest, IncludesUnderTwoSpellingsStopAtTheLimit) {
    const int files = Shader::MAX_INCLUDE_LEVEL + 1;
    for (size_t blank : {size_t(0), size_t(256) << 10, size_t(1) << 20}) {
        SCOPED_TRACE(blank);
        TempDir dir;
        for (int i = 0; i < files; ++i) {
            const std::string next = "l" + std::to_string(i + 1) + ".glsl";
            std::string text = "level " + std::to_string(i) + "\n";
            if (i + 1 < files)
                text += "#pragma kelvarix include ./" + next + "\n#pragma kelvarix include .//" + next + "\n";
            dir.write("l" + std::to_string(i) + ".glsl", text + std::string(blank, '\n'));
        }
        const long peakBefore = peakMiB();
        LogCapture log;
        const TestSupport::IoCount io = TestSupport::ioOf([&] { EXPECT_FALSE(read(dir.file("l0.glsl")).ok); });
        EXPECT_TRUE(log.contains(LIMIT_LINE));
        // Before, 256 KiB of blank lines took 26 s and 1 MiB over a minute: each
        // spelling read its file again, and the blank lines did not count. Now
        // the bytes read stay within the limit, and so do the bytes visited,
        // each file being at least its blank lines and a line of text.
        EXPECT_LE(io.bytesRead, 2 * Shader::MAX_SOURCE_SIZE) << io;
        EXPECT_LE(visits(log) * (blank + 8), 2 * Shader::MAX_SOURCE_SIZE) << visits(log) << " visits";
        // A few MiB live at any time; the sanitizer's quarantine keeps up to 256 MB
        // of the freed blocks.
        EXPECT_LT(peakMiB() - peakBefore, 384) << "MiB";
    }
}

// A file larger than the limit is refused by its size: before, 64 MiB of short
// lines took 1.3 GiB as lines before they were counted.
TEST(ShaderSourceTest, FileBeyondTheLimitIsRefusedBeforeItIsRead) {
    TempDir dir;
    writeRepeated(dir.file("huge.glsl"), "x;\n", (size_t(64) << 20) / 3);
    dir.write("top.glsl", "#pragma kelvarix include huge.glsl\n");
    struct Case {
        const char* name;
        const char* file;
        const char* refused; // the file named in the FAIL line
        const char* depth;
    };
    const Case cases[] = {
        {"top file", "huge.glsl", "huge.glsl", " 0"},
        {"included file", "top.glsl", "huge.glsl", " 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long peakBefore = peakMiB();
        LogCapture log;
        const Texts texts = read(dir.file(c.file));
        EXPECT_FALSE(texts.ok);
        EXPECT_TRUE(log.contains("FAIL: Shader.load: [" + std::string(c.depth) + ": " + dir.file(c.refused) + "] " +
                                 LIMIT_LINE))
            << log.text();
        EXPECT_EQ(texts.vertex.size(), 0u);
        // Reading the file whole would take 64 MiB, splitting it a gigabyte.
        EXPECT_LT(peakMiB() - peakBefore, 32) << "MiB";
    }
}

// A folder, a FIFO, an endless device or a sparse 64 GB file where a source is
// expected, as the top file or as an include: refused at once with a FAIL line.
TEST(ShaderSourceTest, HostileFilesFailQuickly) {
    for (const TestSupport::HostileFile& kind : TestSupport::hostileFiles()) {
        for (bool included : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (included ? ", included" : ", top file"));
            TempDir dir;
            kind.make(dir.file("bad.glsl"));
            dir.write("top.glsl", "#pragma kelvarix include bad.glsl\n");
            const long peakBefore = peakMiB();
            LogCapture log;
            Texts texts;
            const TestSupport::IoCount io =
                TestSupport::ioOf([&] { texts = read(dir.file(included ? "top.glsl" : "bad.glsl")); });
            EXPECT_FALSE(texts.ok);
            EXPECT_TRUE(log.contains("FAIL: Shader.load: Nie udalo sie wczytac \"" + dir.file("bad.glsl") + "\"") ||
                        log.contains("FAIL: Shader.load: [" + std::string(included ? " 1" : " 0") + ": " +
                                     dir.file("bad.glsl") + "] " + LIMIT_LINE))
                << log.text();
            // Refused before it is read: a FIFO's open would hang here, a device read on.
            EXPECT_LE(io.bytesRead, 64u << 10) << io;
            EXPECT_LT(peakMiB() - peakBefore, 32) << "MiB";
        }
    }
}

} // namespace
