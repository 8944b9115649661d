#include "game/GUIConfig.h"

#include "engine/render/Render.h"
#include "game/state/Highscores.h"
#include "game/state/HighscoreFile.h"
#include "game/state/Menu.h"
#include "support/GameGlTestSupport.h"
#include "support/RulesTestSupport.h"
#include "support/TestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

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
        TestSupport::TempDir dir;
        TestSupport::WorkingDir working(dir.path());
        dir.write("imgui.ini", c.text);
        std::shared_ptr<GUIConfig> gui = GUIConfig::getInstance();
        ASSERT_TRUE(gui->isInitialized());
        ImGui::Begin("Probe");
        const ImVec2 pos = ImGui::GetWindowPos();
        ImGui::End();
        EXPECT_EQ(c.pos.x, pos.x);
        EXPECT_EQ(c.pos.y, pos.y);
        gui->draw();
    }
}
