// Filters arbitrary text as the GUI library's settings file and hands the
// result to the library, which then builds a window and a table of every
// ability: nothing the filter lets through may crash it or trip its checks.
// The filter's output passes it unchanged, and so does what the library saves.

#include "game/GUIConfig.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <string>

using Game::GUIConfig;

namespace {

// The font atlas is built once: building it for every input would be most of the work.
ImFontAtlas& sharedAtlas() {
    static ImFontAtlas* atlas = [] {
        ImFontAtlas* made = new ImFontAtlas();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        made->GetTexDataAsRGBA32(&pixels, &width, &height);
        return made;
    }();
    return *atlas;
}

// One frame with the window "F" and its table "t" of 7 columns, the IDs the
// seed corpus names.
void buildFrame() {
    ImGui::NewFrame();
    ImGui::Begin("F");
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                  ImGuiTableFlags_Hideable | ImGuiTableFlags_Sortable |
                                  ImGuiTableFlags_SizingFixedFit;
    if (ImGui::BeginTable("t", 7, flags)) {
        for (int column = 0; column < 7; ++column)
            ImGui::TableSetupColumn("c");
        ImGui::TableHeadersRow();
        ImGui::TableGetSortSpecs();
        for (int cell = 0; cell < 14; ++cell) {
            ImGui::TableNextColumn();
            ImGui::TextUnformatted("x");
        }
        ImGui::EndTable();
    }
    ImGui::End();
    ImGui::Render();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string filtered = GUIConfig::filterSettings(text);
    if (GUIConfig::filterSettings(filtered) != filtered)
        abort();

    ImGuiContext* context = ImGui::CreateContext(&sharedAtlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 1024.0f);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::LoadIniSettingsFromMemory(filtered.c_str(), filtered.size());
    for (int frame = 0; frame < 2; ++frame)
        buildFrame();
    size_t savedSize = 0;
    const char* saved = ImGui::SaveIniSettingsToMemory(&savedSize);
    const std::string again = GUIConfig::filterSettings(std::string(saved, savedSize));
    ImGui::DestroyContext(context);
    if (GUIConfig::filterSettings(again) != again)
        abort();
    return 0;
}
