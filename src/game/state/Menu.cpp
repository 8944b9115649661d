/*
 * Runs the menu screen. After each print, updateGui builds two windows: a notification near the
 * top and a centred crash dialog. The dialog's buttons pop the menu, push a new game or push the
 * high-score table. Building waits for guiDirty, which drawGui sets on every print, and for a
 * started GUI. resume restarts the frame count, so the ready line is logged again each time the
 * menu comes back to the top.
 */
#include "game/state/Menu.h"

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/state/Highscores.h"
#include "game/state/Shooter.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

namespace Game {
namespace State {

namespace {
// Fixed, centred and sized to their contents.
constexpr ImGuiWindowFlags DIALOG_FLAGS =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_AlwaysAutoResize;
}

Menu::Menu() : guiConfig(GUIConfig::getInstance()) {}

Menu::~Menu() {
    guiConfig.reset();
}

bool Menu::init(Engine::Core::Application* application) {
    LOG_DBG("State.Menu.init");
    this->application = application;
    return true;
}

bool Menu::update(float dt) {
    updateGui(dt);
    return false;
}

void Menu::event(const SDL_Event& event) {
    if (guiConfig->isInitialized())
        ImGui_ImplSDL2_ProcessEvent(&event);
}

void Menu::print(float dt) {
    (void)dt;
    drawGui();
}

void Menu::clear() {
    LOG_DBG("State.Menu.clear");
}

void Menu::pause() {
    LOG_DBG("State.Menu.pause");
}

void Menu::resume() {
    LOG_DBG("State.Menu.resume");
    // The menu is back on top after a pushed screen left, so the count of its first two frames
    // starts again.
    framesDrawn = 0;
}

void Menu::updateGui(float dt) {
    // Windows can be built only into an open frame, which a GUI that did not start never has.
    if (!guiDirty || !guiConfig->isInitialized())
        return;
    guiConfig->update(dt);
    // Cleared so the windows are not built again before the next print.
    guiDirty = false;
    Engine::Render::Render* render = Engine::Render::getInstance();
    float width = static_cast<float>(render->getWindowWidth());
    float height = static_cast<float>(render->getWindowHeight());
    buildNotification(width, height);
    buildCrashDialog(width, height);
}

void Menu::buildNotification(float width, float height) {
    // The pivot of 0.5, 0.5 centres the window on a point a fifth of the way down the screen.
    ImGui::SetNextWindowPos(ImVec2(0.5f * width, 0.2f * height), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("Notification", nullptr, DIALOG_FLAGS);
    ImGui::TextUnformatted("Every 10 seconds a programmer finds a bug.");
    ImGui::End();
}

void Menu::buildCrashDialog(float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(0.5f * width, 0.5f * height), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("vexmora.exe", nullptr, DIALOG_FLAGS);
    ImGui::TextUnformatted("vexmora.exe has crashed.");
    ImGui::TextUnformatted("Start debugging session?");
    ImGui::NewLine();
    if (ImGui::Button("Exit"))
        application->popStateSafe();
    ImGui::SameLine();
    if (ImGui::Button("Start debugging"))
        application->pushStateSafe(new Shooter());
    if (ImGui::Button("High scores"))
        application->pushStateSafe(new Highscores());
    ImGui::End();
}

void Menu::drawGui() {
    guiDirty = true;
    guiConfig->draw();
    // From its second frame on the GUI knows where its buttons are, and takes clicks.
    if (++framesDrawn == 2)
        LOG_DBG("State.Menu.ready");
}

} // namespace State
} // namespace Game
