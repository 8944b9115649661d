#include "game/GUIConfig.h"

#include "engine/debug/Log.h"
#include "engine/render/Render.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <fstream>
#include <iterator>
#include <string>

namespace Game {

namespace {

// The GUI library copies its settings file one byte short when the file is
// empty and then reads past the copy; the text is read here and handed over
// with its length, so the library never reads the file itself.
void loadSettings() {
    const char* path = ImGui::GetIO().IniFilename;
    if (!path)
        return;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
}

} // namespace

std::shared_ptr<GUIConfig> GUIConfig::getInstance() {
    // Not an owner: the screens that hold the set-up decide how long it lives.
    static std::weak_ptr<GUIConfig> instance;
    std::shared_ptr<GUIConfig> config = instance.lock();
    if (config)
        return config;
    config.reset(new GUIConfig());
    instance = config;
    return config;
}

GUIConfig::GUIConfig() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    if (!startBackends())
        return;
    loadSettings();
    newFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    applyStyle();
    initialized = true;
}

GUIConfig::~GUIConfig() {
    if (!initialized)
        return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    initialized = false;
}

bool GUIConfig::startBackends() {
    Engine::Render::Render* render = Engine::Render::getInstance();
    // Without the renderer's window and context there is nothing to start on.
    bool sdlStarted = render->getWindow() != nullptr && render->getContext() != nullptr &&
                      ImGui_ImplSDL2_InitForOpenGL(render->getWindow(), render->getContext());
    if (!sdlStarted) {
        LOG_FAIL("Could not initialize ImGui");
        ImGui::DestroyContext();
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init()) {
        LOG_FAIL("Could not initialize ImGui (OpenGL)");
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    return true;
}

void GUIConfig::applyStyle() {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 0.0f;
    style.FrameRounding = 0.0f;
    style.GrabRounding = style.FrameRounding;
    style.WindowBorderSize = 1.0f;
    style.FrameBorderSize = 1.0f;
}

void GUIConfig::newFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void GUIConfig::update(float dt) {
    (void)dt;
    if (!initialized || !frameEnded)
        return;
    frameEnded = false;
    newFrame();
}

void GUIConfig::draw() {
    if (!initialized)
        return;
    frameEnded = true;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace Game
