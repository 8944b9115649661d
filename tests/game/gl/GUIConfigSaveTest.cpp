// The GUI settings save: imgui.ini is replaced whole or not at all, a link to
// it stays a link, the file keeps its mode, its other names and attributes, a
// new one takes the umask, a failed save is told, naming a backup that holds
// the old settings, and a backup that a killed save left is rolled back.

#include "game/GUIConfig.h"

#include "engine/debug/Log.h"
#include "support/GameGlTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Game::GUIConfig;

namespace {

using GuiSaveTest = GameGlTestSupport::ScreenTest;

// Settings the library reads and writes back whole: one window of its own.
const char* const SETTINGS = "[Window][Probe]\nPos=10,20\nSize=100,50\n";

} // namespace

// A full disk (made by a file size limit below what the library writes) at
// the save on release: the settings read at the start stay exactly as they
// were, with nothing beside them; they used to be emptied first.
TEST_F(GuiSaveTest, AFailedSaveLeavesTheSettingsAsTheyWere) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    dir.write("imgui.ini", SETTINGS);
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        ASSERT_TRUE(gui->isInitialized());
        gui->draw();
        TestSupport::FileSizeLimit limit(16);
        gui.reset();
    }
    EXPECT_EQ(TestSupport::readFile(dir.file("imgui.ini")), SETTINGS);
    EXPECT_EQ(TestSupport::entriesOf(dir.path()), std::vector<std::string>{"imgui.ini"});
    // With room again, the next release saves.
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        gui->draw();
    }
    const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
    EXPECT_NE(std::string::npos, saved.find(SETTINGS)) << saved;
    EXPECT_GT(saved.size(), std::string(SETTINGS).size());
}

TEST_F(GuiSaveTest, SaveKeepsLinksAndModesAndNewFilesTakeTheUmask) {
    for (mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        TestSupport::Umask umask(mask);
        TestSupport::TempDir dir;
        {
            TestSupport::WorkingDir working(dir.path());
            std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
            gui->draw();
        }
        EXPECT_EQ(TestSupport::modeOf(dir.file("imgui.ini")), int(0666 & ~mask));

        ASSERT_EQ(0, mkdir(dir.file("linked").c_str(), 0755));
        dir.write("real.ini", SETTINGS);
        ASSERT_EQ(0, chmod(dir.file("real.ini").c_str(), 0600));
        ASSERT_EQ(0, symlink("../real.ini", dir.file("linked/imgui.ini").c_str()));
        {
            TestSupport::WorkingDir working(dir.file("linked"));
            std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
            gui->draw();
        }
        struct stat info {};
        ASSERT_EQ(0, lstat(dir.file("linked/imgui.ini").c_str(), &info));
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        const std::string saved = TestSupport::readFile(dir.file("real.ini"));
        EXPECT_NE(std::string::npos, saved.find(SETTINGS)) << saved;
        EXPECT_GT(saved.size(), std::string(SETTINGS).size());
        EXPECT_EQ(TestSupport::modeOf(dir.file("real.ini")), 0600);
        EXPECT_EQ(TestSupport::entriesOf(dir.path()), (std::vector<std::string>{"imgui.ini", "linked", "real.ini"}));
        EXPECT_EQ(TestSupport::entriesOf(dir.file("linked")), std::vector<std::string>{"imgui.ini"});
    }
}

namespace {

// The log written into a pipe: a file size limit, which stands for a full disk
// here, would cut short a log captured in a file as well.
class PipeLog {
public:
    PipeLog() {
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        file = fdopen(ends[1], "w");
        if (file)
            Engine::Debug::Log::getInstance().setOutput(file, false);
    }
    ~PipeLog() {
        Engine::Debug::Log::getInstance().setOutput(stdout, false);
        if (file)
            std::fclose(file);
        else if (ends[1] >= 0)
            close(ends[1]);
        if (ends[0] >= 0)
            close(ends[0]);
    }
    PipeLog(const PipeLog&) = delete;
    PipeLog& operator=(const PipeLog&) = delete;
    bool ok() const { return file != nullptr; }
    // Everything written so far.
    const std::string& text() {
        std::fflush(file);
        char chunk[4096];
        for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
            written.append(chunk, static_cast<size_t>(got));
        return written;
    }

private:
    int ends[2] = {-1, -1};
    std::FILE* file = nullptr;
    std::string written;
};

} // namespace

// A save the library asks for (a few seconds after a window moved) that fails
// on a full disk is told once, naming the file; the frames after it ask
// nothing and tell nothing. The save on release is one more.
TEST_F(GuiSaveTest, AFailedSaveIsToldOnceNamingTheFile) {
    TestSupport::TempDir dir;
    TestSupport::WorkingDir working(dir.path());
    dir.write("imgui.ini", SETTINGS);
    const std::string warning = "WARN: GUI settings \"imgui.ini\" not saved: the write failed";
    PipeLog log;
    ASSERT_TRUE(log.ok());
    {
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        ASSERT_TRUE(gui->isInitialized());
        gui->draw();
        // The library asks at the next frame after a change, not seconds later.
        ImGui::GetIO().IniSavingRate = 1e-6f;
        TestSupport::FileSizeLimit limit(16);
        for (int frame = 0; frame < 30; ++frame) {
            gui->update(0.016f);
            if (frame == 0)
                ImGui::MarkIniSettingsDirty();
            gui->draw();
        }
        EXPECT_EQ(TestSupport::occurrences(log.text(), warning), 1u) << log.text();
        gui.reset();
    }
    EXPECT_EQ(TestSupport::occurrences(log.text(), warning), 2u) << log.text();
    EXPECT_EQ(TestSupport::readFile(dir.file("imgui.ini")), SETTINGS);
    EXPECT_EQ(TestSupport::entriesOf(dir.path()), std::vector<std::string>{"imgui.ini"});
}

namespace {

// What lies beside the settings at their backup's name, ".imgui.ini~", and
// how the settings were saved before.
enum class Neighbour {
    // The backup that a killed save in place left, of settings of two names.
    KILLED_SAVE,
    // A file of two names, which no save left.
    TWO_NAMES,
    // An editor's backup (Emacs, Vim, nano -B) of older settings, kept after
    // an edit of the settings of one name, or of two.
    EDITORS,
    EDITORS_TWO_NAMES,
    // cp --backup=simple and sed -i~ of a hidden ".imgui.ini".
    CP_BACKUP,
    SED_BACKUP,
    // A backup that an earlier version, which put no mark on it, kept of a
    // killed save, followed there by saves by rename.
    UNMARKED,
    // This game's backup of settings that an editor has since replaced by
    // renaming its own file over them.
    OUT_OF_DATE,
};

// Makes the settings and what lies beside them; the old settings are those
// that the neighbour holds.
void makeNeighbour(const TestSupport::TempDir& dir, Neighbour kind, const std::string& old) {
    dir.write("imgui.ini", SETTINGS);
    const bool twoNames = kind == Neighbour::KILLED_SAVE || kind == Neighbour::TWO_NAMES ||
                          kind == Neighbour::EDITORS_TWO_NAMES;
    if (twoNames) {
        ASSERT_EQ(0, link(dir.file("imgui.ini").c_str(), dir.file("second.ini").c_str()));
    }
    const std::string hidden = "'" + dir.file(".imgui.ini") + "'";
    switch (kind) {
    case Neighbour::KILLED_SAVE:
        ASSERT_TRUE(TestSupport::plantBackup(dir.file("imgui.ini"), dir.file(".imgui.ini~"), old));
        break;
    case Neighbour::TWO_NAMES:
        dir.write(".imgui.ini~", old);
        ASSERT_EQ(0, link(dir.file(".imgui.ini~").c_str(), dir.file("planted").c_str()));
        break;
    case Neighbour::EDITORS:
    case Neighbour::EDITORS_TWO_NAMES:
    case Neighbour::UNMARKED:
        dir.write(".imgui.ini~", old);
        break;
    case Neighbour::CP_BACKUP:
        dir.write(".imgui.ini", old);
        dir.write("other.ini", "[Window][Other]\nPos=5,5\n");
        ASSERT_EQ(0, std::system(("cp --backup=simple '" + dir.file("other.ini") + "' " + hidden).c_str()));
        break;
    case Neighbour::SED_BACKUP:
        dir.write(".imgui.ini", old);
        ASSERT_EQ(0, std::system(("sed -i~ s/Pos=1,2/Pos=7,8/ " + hidden).c_str()));
        break;
    case Neighbour::OUT_OF_DATE:
        ASSERT_TRUE(TestSupport::plantBackup(dir.file("imgui.ini"), dir.file(".imgui.ini~"), old));
        dir.write("edited.ini", SETTINGS);
        ASSERT_EQ(0, rename(dir.file("edited.ini").c_str(), dir.file("imgui.ini").c_str()));
        break;
    }
}

// What a later look tells of a file whose every byte and status must stay.
std::string stampOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return "gone";
    return std::to_string(info.st_ino) + " " + std::to_string(info.st_nlink) + " " + std::to_string(info.st_mode) +
           " " + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + " " +
           TestSupport::readFile(path);
}

} // namespace

// The settings are loaded and saved by the game beside what other programs
// leave at their backup's name. The backup that a killed save left is rolled
// back when the settings are read, which is told naming both, and saves go
// on. Anything else there is no backup: an editor's, cp's and sed's backups,
// one that an earlier version left unmarked, and this game's backup of
// settings since replaced are left byte for byte as they are, no rollback is
// told, and the settings are read as they are and saved; only a save in place
// (settings of two names) that needs the name is refused, naming it.
TEST_F(GuiSaveTest, OnlyTheBackupThatAKilledSaveOfTheSettingsLeftIsRolledBack) {
    const std::string old = "[Window][Old]\nPos=1,2\nSize=3,4\n";
    struct Case {
        const char* name;
        Neighbour kind;
        bool rolledBack;
        bool refused;
    } cases[] = {
        {"left by a killed save", Neighbour::KILLED_SAVE, true, false},
        {"of two names", Neighbour::TWO_NAMES, false, true},
        {"an editor's backup", Neighbour::EDITORS, false, false},
        {"an editor's backup, settings of two names", Neighbour::EDITORS_TWO_NAMES, false, true},
        {"cp --backup=simple of .imgui.ini", Neighbour::CP_BACKUP, false, false},
        {"sed -i~ of .imgui.ini", Neighbour::SED_BACKUP, false, false},
        {"an earlier version's unmarked backup, saves by rename since", Neighbour::UNMARKED, false, false},
        {"the backup of settings an editor replaced since", Neighbour::OUT_OF_DATE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        makeNeighbour(dir, c.kind, old);
        const std::string before = stampOf(dir.file(".imgui.ini~"));
        PipeLog log;
        ASSERT_TRUE(log.ok());
        {
            std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
            ASSERT_TRUE(gui->isInitialized());
            gui->draw();
        }
        const size_t rolledBack = TestSupport::occurrences(log.text(), "rollBack");
        const size_t refused = TestSupport::occurrences(
            log.text(), "WARN: GUI settings \"imgui.ini\" not saved: \".imgui.ini~\" beside it could not be put back");
        EXPECT_EQ(rolledBack, c.rolledBack ? 1u : 0u) << log.text();
        EXPECT_EQ(refused, c.refused ? 1u : 0u) << log.text();
        const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
        if (c.rolledBack) {
            EXPECT_NE(saved.find("[Window][Old]"), std::string::npos) << saved;
            EXPECT_EQ(TestSupport::readFile(dir.file("second.ini")), saved);
            EXPECT_EQ(TestSupport::entriesOf(dir.path()), (std::vector<std::string>{"imgui.ini", "second.ini"}));
            continue;
        }
        EXPECT_EQ(stampOf(dir.file(".imgui.ini~")), before);
        EXPECT_EQ(saved.find("[Window][Old]"), std::string::npos) << saved;
        // The library writes back more than it read: a save shows.
        if (c.refused)
            EXPECT_EQ(saved, SETTINGS);
        else
            EXPECT_TRUE(saved != SETTINGS && saved.find("[Window][Probe]\nPos=10,20\n") != std::string::npos)
                << saved;
    }
}

namespace {

// Settings that a replacement would part from what they have: a second name
// (the layout kept for another folder too), or a user attribute and an access
// list (setfattr, setfacl).
struct Kept {
    const char* name;
    std::function<void(const TestSupport::TempDir&)> make;
    std::function<void(const TestSupport::TempDir&, const std::string&)> check;
};

std::vector<Kept> keptKinds() {
    const std::string list = TestSupport::accessListFor(65534);
    return {
        {"a second name",
         [](const TestSupport::TempDir& dir) {
             ASSERT_EQ(0, link(dir.file("imgui.ini").c_str(), dir.file("second.ini").c_str()));
         },
         [](const TestSupport::TempDir& dir, const std::string& saved) {
             EXPECT_EQ(TestSupport::readFile(dir.file("second.ini")), saved);
         }},
        {"an attribute and an access list",
         [list](const TestSupport::TempDir& dir) {
             ASSERT_EQ(0, setxattr(dir.file("imgui.ini").c_str(), "user.note", "kept", 4, 0));
             ASSERT_EQ(0, setxattr(dir.file("imgui.ini").c_str(), "system.posix_acl_access", list.data(), list.size(), 0));
         },
         [list](const TestSupport::TempDir& dir, const std::string&) {
             EXPECT_EQ(TestSupport::attributeOf(dir.file("imgui.ini"), "user.note"), "kept");
             EXPECT_EQ(TestSupport::attributeOf(dir.file("imgui.ini"), "system.posix_acl_access"), list);
         }},
    };
}

} // namespace

// Each keeps what it has through the save, and through a failed one (a full
// disk) its old settings as well.
TEST_F(GuiSaveTest, SettingsKeepTheirOtherNamesAndAttributes) {
    TestSupport::TempDir probe;
    const bool attributes = TestSupport::keepsAttributes(probe.path());
    for (const Kept& kind : keptKinds()) {
        if (!attributes && std::string(kind.name) != "a second name") {
            std::printf("skipped \"%s\": %s keeps no user attributes or access lists\n", kind.name, probe.path().c_str());
            continue;
        }
        for (bool full : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (full ? ", full disk" : ", room"));
            TestSupport::TempDir dir;
            TestSupport::WorkingDir working(dir.path());
            dir.write("imgui.ini", SETTINGS);
            kind.make(dir);
            {
                std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
                ASSERT_TRUE(gui->isInitialized());
                gui->draw();
                TestSupport::FileSizeLimit limit(full ? 16 : RLIM_INFINITY);
                gui.reset();
            }
            const std::string saved = TestSupport::readFile(dir.file("imgui.ini"));
            if (full) {
                EXPECT_EQ(saved, SETTINGS);
            } else {
                EXPECT_GT(saved.size(), std::string(SETTINGS).size()) << saved;
            }
            EXPECT_NE(std::string::npos, saved.find(SETTINGS)) << saved;
            kind.check(dir, saved);
        }
    }
}
