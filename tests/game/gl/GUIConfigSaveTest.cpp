// The GUI settings save: imgui.ini is replaced whole or not at all, a link to
// it stays a link, the file keeps its mode and a new one takes the umask.

#include "game/GUIConfig.h"

#include "support/GameGlTestSupport.h"
#include "support/SaveTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
