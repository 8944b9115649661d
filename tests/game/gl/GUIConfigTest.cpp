#include "game/GUIConfig.h"

#include "engine/render/Render.h"
#include "game/state/Highscores.h"
#include "game/state/HighscoreFile.h"
#include "game/state/Menu.h"
#include "support/GameGlTestSupport.h"
#include "support/RulesTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Game::GUIConfig;
using Game::Level;
using Game::State::HighscoreFile;
using Game::State::Highscores;

namespace {

using GuiTest = GameGlTestSupport::ScreenTest;

// The pixel at a GUI position (y down) of the frame buffer being drawn into.
uint32_t readGuiPixel(int x, int y) {
    int width = 0;
    int height = 0;
    Engine::Render::getInstance()->getFrameBufferSize(width, height);
    return GameGlTestSupport::readPixel(x, height - 1 - y);
}

// Where the window "Probe" stands in the frame being built: where the settings
// put it, or at (60, 60) without any.
ImVec2 probeWindowPos() {
    ImGui::Begin("Probe");
    const ImVec2 pos = ImGui::GetWindowPos();
    ImGui::End();
    return pos;
}

// Starts the GUI in a working folder of its own whose imgui.ini holds the
// settings, and gives where "Probe" stands then; pos stays as it was when the
// set-up fails.
void probeWithSettings(const std::string& settings, ImVec2& pos) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    dir.write("imgui.ini", settings);
    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    ASSERT_TRUE(gui->isInitialized());
    pos = probeWindowPos();
    gui->draw();
}

} // namespace

TEST_F(GuiTest, FirstDrawShowsTheConstructorsEmptyFrameAndTheNextUpdateOpensOne) {
    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    ASSERT_TRUE(gui->isInitialized());
    EXPECT_EQ(1, ImGui::GetFrameCount());
    EXPECT_TRUE(gui->isFrameEnded());

    gui->draw();
    EXPECT_EQ(0, ImGui::GetDrawData()->TotalVtxCount);
    gui->update(0.016f);
    EXPECT_FALSE(gui->isFrameEnded());
    EXPECT_EQ(2, ImGui::GetFrameCount());
    gui->draw();
}

TEST_F(GuiTest, SeveralUpdateStepsBeforeOneDrawOpenOneFrame) {
    Game::State::Menu menu;
    menu.print(0.0f);
    int frames = ImGui::GetFrameCount();
    for (int step = 0; step < 3; ++step)
        EXPECT_FALSE(menu.update(0.016f));
    EXPECT_EQ(frames + 1, ImGui::GetFrameCount());
    menu.print(0.0f);
    // Both windows of the menu, built once.
    ImGuiWindow* notification = ImGui::FindWindowByName("Notification");
    ImGuiWindow* dialog = ImGui::FindWindowByName("vexmora.exe");
    ASSERT_NE(nullptr, notification);
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ(frames + 1, notification->LastFrameActive);
    EXPECT_EQ(frames + 1, dialog->LastFrameActive);
}

TEST_F(GuiTest, DrawWithoutUpdateRendersTheLastWindowsAgain) {
    Game::State::Menu menu;
    menu.print(0.0f);
    // A window that sizes itself to its contents stays hidden in its first frame.
    for (int frame = 0; frame < 2; ++frame) {
        menu.update(0.016f);
        menu.print(0.0f);
    }
    int frames = ImGui::GetFrameCount();
    int vertices = ImGui::GetDrawData()->TotalVtxCount;
    ASSERT_GT(vertices, 0);

    menu.print(0.0f);
    EXPECT_EQ(frames, ImGui::GetFrameCount());
    EXPECT_EQ(vertices, ImGui::GetDrawData()->TotalVtxCount);
}

TEST_F(GuiTest, HoldersShareOneSetUpAndTheLastOneTearsItDown) {
    std::shared_ptr<GUIConfig> first = GUIConfig::getInstance();
    ImGuiContext* context = ImGui::GetCurrentContext();
    std::shared_ptr<GUIConfig> second = GUIConfig::getInstance();
    EXPECT_EQ(first, second);
    EXPECT_EQ(context, ImGui::GetCurrentContext());

    first.reset();
    EXPECT_EQ(context, ImGui::GetCurrentContext());
    second.reset();
    EXPECT_EQ(nullptr, ImGui::GetCurrentContext());

    // A later holder sets the library up anew, with its first frame open.
    std::shared_ptr<GUIConfig> again = GUIConfig::getInstance();
    EXPECT_TRUE(again->isInitialized());
    EXPECT_NE(nullptr, ImGui::GetCurrentContext());
    EXPECT_EQ(1, ImGui::GetFrameCount());
    again->draw();
}

TEST_F(GuiTest, DrawPutsTheWindowsIntoTheFrameBeingDrawn) {
    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    gui->draw();
    gui->update(0.016f);
    ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
    ImGui::SetNextWindowSize(ImVec2(200.0f, 200.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1.0f, 0.0f, 0.0f, 1.0f));
    ImGui::Begin("red", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::End();
    ImGui::PopStyleColor();
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    gui->draw();

    EXPECT_EQ(0xFF0000u, readGuiPixel(200, 200));
    EXPECT_EQ(0x0000FFu, readGuiPixel(400, 400));
}

// The table screen reads "highscores.txt" from the working folder.
class HighscoresGuiTest : public GuiTest {
protected:
    void writeRecords(int count) {
        for (int i = 0; i < count; ++i) {
            Level::Stats s;
            s.playerName = "r" + std::to_string(i);
            s.shotsFired = 1;
            ASSERT_TRUE(HighscoreFile::append(Highscores::FILE_PATH, s));
        }
    }

    // Rows of the table in the last built frame, its header row included.
    static int tableRows() {
        ImGuiContext* g = ImGui::GetCurrentContext();
        if (g->Tables.GetMapSize() == 0 || g->Tables.TryGetMapData(0) == nullptr)
            return 0;
        return g->Tables.TryGetMapData(0)->CurrentRow + 1;
    }

    RulesTestSupport::DataFreeWorkingDir folder;
};

TEST_F(HighscoresGuiTest, TableShowsAtMostTenRowsBelowItsHeader) {
    struct Case {
        int records;
        int rows;
    } cases[] = {{0, 1}, {9, 10}, {10, 11}, {12, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        std::remove(Highscores::FILE_PATH);
        writeRecords(c.records);
        Highscores screen;
        screen.print(0.0f);
        screen.update(0.016f);
        screen.print(0.0f);
        EXPECT_EQ(c.rows, tableRows());
    }
}

TEST_F(HighscoresGuiTest, NameEntryIsBuiltOncePerDrawnFrame) {
    Highscores screen{Level::Stats()};
    screen.print(0.0f);
    int frames = ImGui::GetFrameCount();
    for (int step = 0; step < 4; ++step)
        EXPECT_FALSE(screen.update(0.016f));
    screen.print(0.0f);
    EXPECT_EQ(frames + 1, ImGui::GetFrameCount());
    ImGuiWindow* window = ImGui::FindWindowByName("High scores");
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(frames + 1, window->LastFrameActive);
    EXPECT_TRUE(window->Flags & ImGuiWindowFlags_AlwaysAutoResize);
    EXPECT_EQ(1, screen.getScreenMode());
}

TEST_F(GuiTest, SettingsFileIsReadEmptyOrNot) {
    const struct {
        const char* name;
        std::string text;
        ImVec2 pos;
    } cases[] = {
        {"empty", "", ImVec2(60.0f, 60.0f)},
        {"a window's place", "[Window][Probe]\nPos=10,20\nSize=100,50\n", ImVec2(10.0f, 20.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImVec2 pos(-1.0f, -1.0f);
        probeWithSettings(c.text, pos);
        EXPECT_EQ(c.pos.x, pos.x);
        EXPECT_EQ(c.pos.y, pos.y);
    }
}

namespace {

// The ID under which the library keeps the settings of the high-score table:
// the table "scores" inside the window "High scores".
ImGuiID scoresTableId() {
    return ImHashStr("scores", 0, ImHashStr("High scores"));
}

// Builds the menu and the high-score table for a few frames on the set-up that
// the settings were loaded into, as the game would.
void runScreens() {
    {
        Game::State::Menu menu;
        for (int frame = 0; frame < 3; ++frame) {
            menu.print(0.0f);
            menu.update(0.016f);
        }
        menu.print(0.0f);
    }
    Highscores table;
    for (int frame = 0; frame < 3; ++frame) {
        table.print(0.0f);
        table.update(0.016f);
    }
    table.print(0.0f);
}

struct FileKind {
    bool folder;
    bool fifo;
    bool link;
    bool regular;
    off_t size;
};

FileKind kindOf(const std::string& path) {
    struct stat link {};
    struct stat target {};
    FileKind kind{};
    if (lstat(path.c_str(), &link) != 0)
        return kind;
    kind.link = S_ISLNK(link.st_mode);
    if (stat(path.c_str(), &target) != 0)
        return kind;
    kind.folder = S_ISDIR(target.st_mode);
    kind.fifo = S_ISFIFO(target.st_mode);
    kind.regular = S_ISREG(target.st_mode);
    kind.size = target.st_size;
    return kind;
}

// What of a file may change when it is written: its kind, size, time and,
// for a small regular file, its bytes.
struct FileSnapshot {
    FileKind kind;
    struct stat info {};
    std::string bytes;
};

FileSnapshot snapshotOf(const std::string& path) {
    FileSnapshot snapshot;
    snapshot.kind = kindOf(path);
    lstat(path.c_str(), &snapshot.info);
    if (snapshot.kind.regular && snapshot.kind.size < (64 << 20))
        snapshot.bytes = TestSupport::readFile(path);
    return snapshot;
}

void expectUnchanged(const FileSnapshot& before, const std::string& path) {
    const FileSnapshot after = snapshotOf(path);
    EXPECT_EQ(before.kind.link, after.kind.link);
    EXPECT_EQ(before.kind.folder, after.kind.folder);
    EXPECT_EQ(before.kind.fifo, after.kind.fifo);
    EXPECT_EQ(before.kind.regular, after.kind.regular);
    EXPECT_EQ(before.kind.size, after.kind.size);
    EXPECT_EQ(before.info.st_ino, after.info.st_ino);
    EXPECT_EQ(before.info.st_mtim.tv_sec, after.info.st_mtim.tv_sec);
    EXPECT_EQ(before.info.st_mtim.tv_nsec, after.info.st_mtim.tv_nsec);
    EXPECT_TRUE(before.bytes == after.bytes) << "the file's bytes changed";
}

// Starts the GUI on the settings file as it stands, runs the game's screens and
// lets the set-up go, which saves the settings; gives where "Probe" stood.
ImVec2 runGuiOnSettings() {
    ImVec2 pos(-1.0f, -1.0f);
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        EXPECT_TRUE(gui->isInitialized());
        pos = probeWindowPos();
        gui->draw();
    }
    runScreens();
    return pos;
}

// n window entries as another program of the library leaves them.
std::string windowEntries(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += fmt::format("[Window][Tool window {}]\nPos={},{}\nSize=300,200\nCollapsed=0\n\n", i, i % 1000, i % 700);
    return text;
}

} // namespace

// A folder, a FIFO with no writer, a link to an endless device or a 64 GB
// sparse file named imgui.ini: the set-up starts as if there were no settings,
// never waits, and leaves the file exactly as it was when it goes.
TEST_F(GuiTest, SettingsFileThatCannotBeReadIsLeftAsItWas) {
    for (const TestSupport::HostileFile& hostile : TestSupport::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        const std::string path = dir.file("imgui.ini");
        hostile.make(path);
        const FileSnapshot before = snapshotOf(path);
        TestSupport::LogCapture log;
        const ImVec2 pos = runGuiOnSettings();
        // Where a window without settings goes.
        EXPECT_EQ(60.0f, pos.x);
        EXPECT_EQ(60.0f, pos.y);
        expectUnchanged(before, path);
        EXPECT_TRUE(log.contains("WARN: GUI settings \"imgui.ini\" not read")) << log.text();
    }
}

// A file that is not there yet is made, without a word: none at all, or none
// where a link points (settings kept in another folder), where the link then
// leads to it. A loop of links is no file to make: it is told and left.
TEST_F(GuiTest, MissingSettingsFileIsMade) {
    struct Case {
        const char* name;
        const char* linkTo;
        const char* made;
    } cases[] = {
        {"no file", nullptr, "imgui.ini"},
        {"a link to a file not made yet", "kept/settings.ini", "kept/settings.ini"},
        {"a loop of links", "imgui.ini", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        ASSERT_EQ(0, mkdir(dir.file("kept").c_str(), 0755));
        if (c.linkTo) {
            ASSERT_EQ(0, symlink(c.linkTo, dir.file("imgui.ini").c_str()));
        }
        TestSupport::LogCapture log;
        runGuiOnSettings();
        EXPECT_EQ(log.contains("WARN: GUI settings \"imgui.ini\" not read"), c.made == nullptr) << log.text();
        if (c.made) {
            EXPECT_NE(std::string::npos, TestSupport::readFile(dir.file(c.made)).find("[Window][Probe]"));
        } else {
            EXPECT_EQ(TestSupport::entriesOf(dir.file("kept")), std::vector<std::string>{});
        }
        if (c.linkTo) {
            struct stat info {};
            ASSERT_EQ(0, lstat(dir.file("imgui.ini").c_str(), &info));
            EXPECT_TRUE(S_ISLNK(info.st_mode));
        }
    }
}

// A file the user may not read stays as it is (root reads every file, so the
// case is there only for other users).
// Root reads every file, so as root the GUI runs as the user nobody: the
// effective user alone decides what an open may read.
class EffectiveUserNobody {
public:
    EffectiveUserNobody() : wasRoot(geteuid() == 0) {
        if (wasRoot)
            changed = seteuid(65534) == 0;
    }
    ~EffectiveUserNobody() {
        if (changed && seteuid(0) != 0)
            std::abort();
    }
    bool ok() const { return !wasRoot || changed; }

private:
    bool wasRoot;
    bool changed = false;
};

TEST_F(GuiTest, UnreadableSettingsFileIsLeftAsItWas) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    dir.write("imgui.ini", "[Window][Probe]\nPos=10,20\n");
    ASSERT_EQ(0, chmod(dir.file("imgui.ini").c_str(), 0));
    // The folder itself stays open to every user, so only the file is unreadable.
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    const FileSnapshot before = snapshotOf(dir.file("imgui.ini"));
    ImVec2 pos;
    {
        EffectiveUserNobody nobody;
        ASSERT_TRUE(nobody.ok());
        pos = runGuiOnSettings();
    }
    EXPECT_EQ(60.0f, pos.x);
    expectUnchanged(before, dir.file("imgui.ini"));
}

// Files up to the bounds are read and written back with every entry; a file
// beyond a bound is not read and stays byte for byte as it was.
TEST_F(GuiTest, SettingsFilesUpToTheBoundsAreReadAndBeyondThemLeftAsTheyWere) {
    const std::string probe = "[Window][Probe]\nPos=10,20\n";
    const std::string manyEntries = probe + windowEntries(1200);
    const size_t mostWindows = GUIConfig::SETTINGS_MAX_ENTRIES - 1;
    const struct {
        const char* name;
        std::string text;
        bool read;
    } cases[] = {
        {"1,200 window entries (70 KiB)", manyEntries, true},
        {"bytes at the bound", probe + std::string(GUIConfig::SETTINGS_MAX_BYTES - probe.size(), ';'), true},
        {"one byte beyond", probe + std::string(GUIConfig::SETTINGS_MAX_BYTES - probe.size() + 1, ';'), false},
        {"entries at the bound", probe + windowEntries(mostWindows), true},
        {"one entry beyond", probe + windowEntries(mostWindows + 1), false},
    };
    ASSERT_GT(manyEntries.size(), 64u * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        dir.write("imgui.ini", c.text);
        const FileSnapshot before = snapshotOf(dir.file("imgui.ini"));
        const ImVec2 pos = runGuiOnSettings();
        EXPECT_EQ(c.read ? 10.0f : 60.0f, pos.x);
        EXPECT_EQ(c.read ? 20.0f : 60.0f, pos.y);
        if (!c.read) {
            expectUnchanged(before, dir.file("imgui.ini"));
            continue;
        }
        // Every window entry comes back, beside the game's own windows.
        const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
        EXPECT_EQ(TestSupport::occurrences(c.text, "[Window][Tool window "),
                  TestSupport::occurrences(saved, "[Window][Tool window "));
        EXPECT_NE(std::string::npos, saved.find("[Window][Probe]\nPos=10,20\n"));
        if (c.text == manyEntries) {
            EXPECT_NE(std::string::npos, saved.find("[Window][Tool window 1199]\nPos=199,499\nSize=300,200\n"));
        }
    }
}

// Settings are written back where they were read, as the library wrote them.
TEST_F(GuiTest, SettingsAreSavedOnRelease) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    dir.write("imgui.ini", "[Window][Probe]\nPos=10,20\nSize=100,50\n");
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        gui->draw();
    }
    const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
    EXPECT_NE(std::string::npos, saved.find("[Window][Probe]\nPos=10,20\nSize=100,50\n")) << saved;
}

namespace {

// A table of that many columns whose first ones sort, each with a rank of its own.
std::string sortingColumns(int columns, int sorting) {
    std::string text = fmt::format("[Table][0x2,{}]\n", columns);
    for (int column = 0; column < sorting; ++column)
        text += fmt::format("Column {} Sort={}v\n", column, column);
    return text;
}

// The column lines of a table of that many columns, without fields.
std::string columnLines(int columns) {
    std::string text;
    for (int column = 0; column < columns; ++column)
        text += fmt::format("Column {}\n", column);
    return text;
}

std::string filteredSortingColumns(int columns, int sorting) {
    return "[Table][0x00000002," + sortingColumns(columns, sorting).substr(std::string("[Table][0x2,").size());
}

} // namespace

// Each text is what a hostile imgui.ini may hold, and the expected text what
// the library is then handed; every case is also loaded into a real set-up and
// the game's screens run on it.
TEST_F(GuiTest, HostileSettingsAreFilteredBeforeTheLibraryReadsThem) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"negative column count", "[Table][0x00000001,-1000]\nColumn 0 Width=10\n", ""},
        {"huge column count", "[Table][0x00000001,2147483647]\nColumn 0 Width=10\n", ""},
        {"one column beyond the library's most", "[Table][0x00000001,65]\n", ""},
        {"no columns", "[Table][0x00000001,0]\n", ""},
        {"no count", "[Table][0x00000001]\nColumn 0 Width=10\n", ""},
        {"the library's most columns", "[Table][0x1,64]\nColumn 63 Order=63\n",
         "[Table][0x00000001,64]\nColumn 63\n"},
        {"a dropped table's lines go with it", "[Table][0x1,-5]\nColumn 0 Width=10\n[Window][A]\nPos=1,2\n",
         "[Window][A]\nPos=1,2\n"},
        {"column numbers beyond the table", "[Table][0x1,3]\nColumn 3 Width=10\nColumn -1 Width=10\n",
         "[Table][0x00000001,3]\n"},
        {"every field out of range", "[Table][0x1,3]\nColumn 0 Width=99999999 Weight=nan Visible=2 Order=3 Sort=200v\n",
         "[Table][0x00000001,3]\nColumn 0\n"},
        {"orders that wrap a 64-bit shift", "[Table][0x1,7]\nColumn 0 Order=64\nColumn 1 Order=-64\nColumn 2 Order=-1\n",
         "[Table][0x00000001,7]\nColumn 0\nColumn 1\nColumn 2\n"},
        {"sort ranks beyond the table", "[Table][0x1,7]\nColumn 0 Sort=100v\nColumn 1 Sort=-100^\n",
         "[Table][0x00000001,7]\nColumn 0\nColumn 1\n"},
        {"weights that are no weights", "[Table][0x1,4]\nColumn 0 Weight=inf\nColumn 1 Weight=0\nColumn 2 Weight=1e38\n"
                                        "Column 3 Weight=0.00009\n",
         "[Table][0x00000001,4]\nColumn 0\nColumn 1\nColumn 2\nColumn 3\n"},
        {"the least weight the library writes", "[Table][0x1,1]\nColumn 0 Weight=0.0001\n",
         "[Table][0x00000001,1]\nColumn 0 Weight=0.0001\n"},
        // What the library writes for a column hidden since its table was made.
        {"never laid out", "[Table][0x1,2]\nColumn 0 Width=-1 Visible=0\nColumn 1 Weight=-1.0000 Visible=1\n",
         "[Table][0x00000001,2]\nColumn 0 Width=-1 Visible=0\nColumn 1 Weight=-1 Visible=1\n"},
        {"widths beyond a float's whole numbers", "[Table][0x1,2]\nColumn 0 Width=2147483647\nColumn 1 Width=16777217\n",
         "[Table][0x00000001,2]\nColumn 0\nColumn 1\n"},
        {"widths up to them", "[Table][0x1,2]\nColumn 0 Width=16777216\nColumn 1 Width=-2147483648\n",
         "[Table][0x00000001,2]\nColumn 0 Width=16777216\nColumn 1 Width=-2147483648\n"},
        {"scales that are no font sizes", "[Table][0x1,2]\nRefScale=nan\nRefScale=0\nRefScale=-13\nRefScale=1e30\n",
         "[Table][0x00000001,2]\n"},
        {"valid fields kept around a bad one", "[Table][0x1,1]\nColumn 0 UserID=0x0000002A Width=120 Visible=7 Order=0 Sort=0^\n",
         "[Table][0x00000001,1]\nColumn 0 UserID=0x0000002A Width=120 Order=0 Sort=0^\n"},
        {"a valid table", "[Table][0x2,3]\nRefScale=13\nColumn 0 Weight=0.5000 Visible=1 Order=2\nColumn 1 Order=1\nColumn 2 Width=40 Order=0 Sort=1v\n",
         "[Table][0x00000002,3]\nRefScale=13\nColumn 0 Weight=0.5 Visible=1 Order=2\nColumn 1 Order=1\nColumn 2 Width=40 Order=0 Sort=1v\n"},
        // Entries the library would stop on when it builds the table.
        {"every column hidden", "[Table][0x2,2]\nColumn 0 Width=5 Visible=0\nColumn 1 Visible=1\nColumn 1 Visible=0\n",
         "[Table][0x00000002,2]\nColumn 0 Width=5\nColumn 1\nColumn 1\n"},
        {"a column left visible", "[Table][0x2,2]\nColumn 0 Visible=0\nColumn 1 Visible=1\n",
         "[Table][0x00000002,2]\nColumn 0 Visible=0\nColumn 1 Visible=1\n"},
        {"a column without a line stays visible", "[Table][0x2,3]\nColumn 0 Visible=0\nColumn 1 Visible=0\n",
         "[Table][0x00000002,3]\nColumn 0 Visible=0\nColumn 1 Visible=0\n"},
        {"a listed column without an order", "[Table][0x2,3]\nColumn 0 Order=1\nColumn 1 Order=0\nColumn 2 Width=5\n",
         "[Table][0x00000002,3]\nColumn 0\nColumn 1\nColumn 2 Width=5\n"},
        {"an order out of range beside others", "[Table][0x2,2]\nColumn 0 Order=1\nColumn 1 Order=-1\n",
         "[Table][0x00000002,2]\nColumn 0\nColumn 1\n"},
        {"a column not listed beside ordered ones", "[Table][0x2,3]\nColumn 0 Order=1\nColumn 1 Order=0\n",
         "[Table][0x00000002,3]\nColumn 0\nColumn 1\n"},
        {"two columns of one order", "[Table][0x2,2]\nColumn 0 Order=1\nColumn 1 Order=1 Sort=0v\n",
         "[Table][0x00000002,2]\nColumn 0\nColumn 1 Sort=0v\n"},
        {"an order given by a later line", "[Table][0x2,2]\nColumn 0 Order=1\nColumn 1 Width=5\nColumn 1 Order=0\n",
         "[Table][0x00000002,2]\nColumn 0 Order=1\nColumn 1 Width=5\nColumn 1 Order=0\n"},
        {"all 64 columns sorting", sortingColumns(64, 64), filteredSortingColumns(64, 0) + columnLines(64)},
        {"63 of 64 columns sorting", sortingColumns(64, 63), filteredSortingColumns(64, 63)},
        {"the game's own table with another count", fmt::format("[Table][0x{:08X},3]\nColumn 0 Width=5\n", scoresTableId()), ""},
        {"a table entry ends at the next entry of any kind",
         "[Table][0x2,2]\nColumn 0 Visible=0\n[Window][A]\nColumn 1 Visible=0\n",
         "[Table][0x00000002,2]\nColumn 0 Visible=0\n[Window][A]\n"},
        // The library hashes "###" and what follows alike: this is no window entry.
        {"a type that ends in ###Window", "[x###Window][B]\nPos=5,6\n", ""},
        {"a malformed header keeps the entry open", "[Window][A]\n[Table]\nPos=3,4\n", "[Window][A]\nPos=3,4\n"},
        {"a header without its bracket is a line", "[Window][A]\n[Table][0x1,-1000\nSize=3,4\n",
         "[Window][A]\nSize=3,4\n"},
        {"an unknown kind of entry", "[Docking][Data]\nPos=1,1\n", ""},
        {"a comment", "; [Table][0x1,-1000]\n", ""},
        {"lines outside an entry", "Pos=1,1\nColumn 0 Width=5\n", ""},
        {"carriage returns end lines", "[Window][C]\r\nPos=7,8\r\rSize=9,9", "[Window][C]\nPos=7,8\nSize=9,9\n"},
        {"a zero byte ends a line", std::string("[Window][D]\nPos=9,10\0Size=1,1\n", 29), "[Window][D]\nPos=9,10\n"},
        {"a zero byte in a name", std::string("[Window][E\0F]\nCollapsed=1\n", 26), "[Window][E]\nCollapsed=1\n"},
        {"brackets in a name", "[Window][a]b[c]\nPos=1,2\n", "[Window][a]b[c]\nPos=1,2\n"},
        {"window values of any size", "[Window][W]\nPos=-32768,32767\nSize=-1,0\nCollapsed=-7\n",
         "[Window][W]\nPos=-32768,32767\nSize=-1,0\nCollapsed=-7\n"},
        {"hostile values for the game's own table",
         fmt::format("[Table][0x{:08X},7]\nColumn 0 Order=64\nColumn 1 Order=1\nColumn 6 Weight=nan Sort=99v\n",
                     scoresTableId()),
         fmt::format("[Table][0x{:08X},7]\nColumn 0\nColumn 1\nColumn 6\n", scoresTableId())},
        {"valid values for the game's own table",
         fmt::format("[Table][0x{:08X},7]\nColumn 1 Width=-1 Visible=0 Sort=0^\n", scoresTableId()),
         fmt::format("[Table][0x{:08X},7]\nColumn 1 Width=-1 Visible=0 Sort=0^\n", scoresTableId())},
        {"the game's own table counted hostilely", fmt::format("[Table][0x{:08X},-1000]\n", scoresTableId()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, GUIConfig::filterSettings(c.text));
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        dir.write("imgui.ini", c.text);
        {
            std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
            ASSERT_TRUE(gui->isInitialized());
            gui->draw();
            runScreens();
        }
        // What is saved reads back to itself.
        const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
        EXPECT_EQ(GUIConfig::filterSettings(saved), GUIConfig::filterSettings(GUIConfig::filterSettings(saved)));
    }
}

// Valid settings reach the library whole, next to entries that are dropped: a
// window's place and size, and the column order, visibility and sort of a table
// that takes them (the game's own table has none of these abilities, and the
// library ignores such settings for it).
TEST_F(GuiTest, ValidSettingsSurviveNextToHostileOnes) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    const ImGuiID probeTable = ImHashStr("columns", 0, ImHashStr("Probe"));
    dir.write("imgui.ini", fmt::format("[Table][0x00000001,-1000]\n"
                                       "[Window][Probe]\nPos=10,20\nSize=300,200\n"
                                       "[Table][0x00000001,2147483647]\n"
                                       "[Table][0x{:08X},3]\nRefScale=13\n"
                                       "Column 0 Order=2 Sort=0^\nColumn 1 Order=1\nColumn 2 Visible=0 Order=0\n",
                                       probeTable));
    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    ASSERT_TRUE(gui->isInitialized());
    EXPECT_EQ(nullptr, ImGui::TableSettingsFindByID(1));

    ImGui::Begin("Probe");
    EXPECT_EQ(10.0f, ImGui::GetWindowPos().x);
    EXPECT_EQ(20.0f, ImGui::GetWindowPos().y);
    EXPECT_EQ(300.0f, ImGui::GetWindowSize().x);
    const ImGuiTableFlags flags =
        ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable | ImGuiTableFlags_Resizable;
    ASSERT_TRUE(ImGui::BeginTable("columns", 3, flags));
    for (const char* name : {"a", "b", "c"})
        ImGui::TableSetupColumn(name);
    ImGui::TableHeadersRow();
    ImGuiTable* table = ImGui::GetCurrentTable();
    EXPECT_EQ(probeTable, table->ID);
    EXPECT_EQ(2, table->Columns[0].DisplayOrder);
    EXPECT_EQ(1, table->Columns[1].DisplayOrder);
    EXPECT_EQ(0, table->Columns[2].DisplayOrder);
    EXPECT_FALSE(table->Columns[2].IsUserEnabled);
    EXPECT_EQ(0, table->Columns[0].SortOrder);
    EXPECT_EQ(ImGuiSortDirection_Descending, table->Columns[0].SortDirection);
    ImGui::EndTable();
    ImGui::End();
    gui->draw();
}

namespace {

// What the library keeps of a table's columns between runs.
struct ColumnSettings {
    int order;
    bool shown;
    int sortOrder;
    int sortDirection;
    float widthOrWeight;
};

const ImGuiTableFlags EVERY_SETTING = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable | ImGuiTableFlags_SortMulti;

// A table of 7 columns with every ability that the settings keep, column 2
// hidden from the start; act runs once the columns are set up. Gives the
// columns' settings after the table is laid out.
std::vector<ColumnSettings> buildEveryFlagTable(const char* name, ImGuiTableFlags sizing,
                                                const std::function<void(ImGuiTable*)>& act) {
    std::vector<ColumnSettings> columns;
    if (!ImGui::BeginTable(name, 7, EVERY_SETTING | sizing))
        return columns;
    for (int column = 0; column < 7; ++column)
        ImGui::TableSetupColumn("column", column == 2 ? ImGuiTableColumnFlags_DefaultHide : 0);
    ImGuiTable* table = ImGui::GetCurrentTable();
    act(table);
    ImGui::TableHeadersRow();
    ImGui::TableGetSortSpecs();
    for (int cell = 0; cell < 14; ++cell) {
        ImGui::TableNextColumn();
        ImGui::Text("cell %d", cell);
    }
    for (const ImGuiTableColumn& column : table->Columns) {
        const bool stretch = (column.Flags & ImGuiTableColumnFlags_WidthStretch) != 0;
        columns.push_back({column.DisplayOrder, column.IsUserEnabled, column.SortOrder, column.SortDirection,
                           stretch ? column.StretchWeight : column.WidthRequest});
    }
    ImGui::EndTable();
    return columns;
}

// The user's changes, frame by frame: a column hidden, a sort on two columns,
// two columns swapped by dragging a header, a fixed column resized.
void changeAsAUserWould(ImGuiTable* table, int frame, bool fixed) {
    if (frame == 3) {
        ImGui::TableSetColumnEnabled(5, false);
        ImGui::TableSetColumnSortDirection(1, ImGuiSortDirection_Descending, false);
        ImGui::TableSetColumnSortDirection(3, ImGuiSortDirection_Ascending, true);
        table->ReorderColumn = table->HeldHeaderColumn = 0;
        table->ReorderColumnDir = +1;
    }
    if (frame == 5 && fixed)
        ImGui::TableSetColumnWidth(1, 77.0f);
}

} // namespace

// The library's own settings for tables of every ability, fixed and stretched,
// come back whole in the next run: orders, shown and hidden columns, sorts,
// widths and weights, and the width and weight -1 of a column never laid out.
TEST_F(GuiTest, TheLibrarysOwnTableSettingsComeBack) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    const std::pair<const char*, ImGuiTableFlags> tables[] = {{"fixed", ImGuiTableFlags_SizingFixedFit},
                                                              {"stretched", ImGuiTableFlags_SizingStretchSame}};
    std::vector<ColumnSettings> before[2];
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        for (int frame = 0; frame < 8; ++frame) {
            if (frame > 0)
                gui->update(0.016f);
            ImGui::SetNextWindowSize(ImVec2(900.0f, 400.0f), ImGuiCond_Always);
            ImGui::Begin("Tables");
            for (int n = 0; n < 2; ++n) {
                before[n] = buildEveryFlagTable(tables[n].first, tables[n].second, [&](ImGuiTable* table) {
                    changeAsAUserWould(table, frame, n == 0);
                });
            }
            ImGui::End();
            gui->draw();
        }
    }
    const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
    EXPECT_NE(std::string::npos, saved.find("Column 2  Width=-1 Visible=0")) << saved;
    EXPECT_NE(std::string::npos, saved.find("Column 2  Weight=-1.0000 Visible=0")) << saved;
    EXPECT_NE(std::string::npos, saved.find("Width=77")) << saved;
    // The user's changes took: a swap, a hidden column and two sorts.
    for (const std::vector<ColumnSettings>& columns : before) {
        ASSERT_EQ(7u, columns.size());
        EXPECT_EQ(1, columns[0].order);
        EXPECT_FALSE(columns[5].shown);
        EXPECT_EQ(0, columns[1].sortOrder);
        EXPECT_EQ(1, columns[3].sortOrder);
    }

    std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
    ImGui::Begin("Tables");
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(tables[n].first);
        const std::vector<ColumnSettings> after = buildEveryFlagTable(tables[n].first, tables[n].second, [](ImGuiTable*) {});
        ASSERT_EQ(before[n].size(), after.size());
        for (size_t column = 0; column < after.size(); ++column) {
            SCOPED_TRACE(column);
            EXPECT_EQ(before[n][column].order, after[column].order);
            EXPECT_EQ(before[n][column].shown, after[column].shown);
            EXPECT_EQ(before[n][column].sortOrder, after[column].sortOrder);
            // A direction counts only for a column that sorts.
            if (after[column].sortOrder >= 0) {
                EXPECT_EQ(before[n][column].sortDirection, after[column].sortDirection);
            }
            EXPECT_NEAR(before[n][column].widthOrWeight, after[column].widthOrWeight, 1e-4f);
        }
    }
    ImGui::End();
    gui->draw();
}
