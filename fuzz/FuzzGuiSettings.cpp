// Filters arbitrary text as the GUI library's settings file and hands the
// result to the library, which then builds a window with tables of every
// ability (resizable, reorderable, hideable, sortable, multi-sort; fixed and
// stretched columns, one hidden from the start; 7 and 64 columns), shows every
// column and builds them again: nothing the filter lets through may crash the
// library or trip its checks. The filter's output passes it unchanged; what the
// library saves passes it whole, reading back to the very settings it saved.

#include "game/GUIConfig.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The tables in the window "F": "t" of fixed columns and "s" of stretched ones
// (IDs 0xB0924F59 and 0x2EF6DAFA as the seed corpus names them), "w" of 64
// (0x299B1EE3).
struct Table {
    const char* name;
    int columns;
    ImGuiTableFlags sizing;
    // Hidden until the user shows it; none in the wide table, so that all of
    // its columns may sort.
    int hiddenColumn;
};
const Table TABLES[] = {
    {"t", 7, ImGuiTableFlags_SizingFixedFit, 2},
    {"s", 7, ImGuiTableFlags_SizingStretchSame, 2},
    {"w", 64, ImGuiTableFlags_SizingFixedFit, -1},
};

const std::vector<GUIConfig::SettingsTable>& knownTables() {
    static const std::vector<GUIConfig::SettingsTable> tables = [] {
        std::vector<GUIConfig::SettingsTable> made;
        for (const Table& table : TABLES)
            made.push_back({ImHashStr(table.name, 0, ImHashStr("F")), table.columns});
        return made;
    }();
    return tables;
}

void buildTable(const Table& table, bool showAll) {
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_SortMulti | table.sizing;
    if (!ImGui::BeginTable(table.name, table.columns, flags))
        return;
    for (int column = 0; column < table.columns; ++column)
        ImGui::TableSetupColumn("c", column == table.hiddenColumn ? ImGuiTableColumnFlags_DefaultHide : 0);
    // As the user does through the table's menu.
    if (showAll) {
        for (int column = 0; column < table.columns; ++column)
            ImGui::TableSetColumnEnabled(column, true);
    }
    ImGui::TableHeadersRow();
    ImGui::TableGetSortSpecs();
    for (int cell = 0; cell < 2 * table.columns; ++cell) {
        ImGui::TableNextColumn();
        ImGui::TextUnformatted("x");
    }
    ImGui::EndTable();
}

void buildFrame(bool showAll) {
    ImGui::NewFrame();
    ImGui::Begin("F");
    for (const Table& table : TABLES)
        buildTable(table, showAll);
    ImGui::End();
    ImGui::Render();
}

ImGuiContext* newContext() {
    ImGuiContext* context = ImGui::CreateContext(&sharedAtlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 1024.0f);
    io.DeltaTime = 1.0f / 60.0f;
    return context;
}

// What the library keeps of settings text, in the order it keeps it.
std::string settingsRead(const std::string& text) {
    ImGuiContext* context = newContext();
    ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
    ImGuiContext& g = *context;
    std::string kept;
    for (ImGuiWindowSettings* window = g.SettingsWindows.begin(); window; window = g.SettingsWindows.next_chunk(window)) {
        kept.append(reinterpret_cast<const char*>(window), offsetof(ImGuiWindowSettings, WantApply));
        kept += window->GetName();
    }
    for (ImGuiTableSettings* table = g.SettingsTables.begin(); table; table = g.SettingsTables.next_chunk(table)) {
        if (table->ID == 0)
            continue;
        kept.append(reinterpret_cast<const char*>(&table->ID), sizeof table->ID);
        kept.append(reinterpret_cast<const char*>(&table->SaveFlags), sizeof table->SaveFlags);
        kept.append(reinterpret_cast<const char*>(&table->RefScale), sizeof table->RefScale);
        kept.append(reinterpret_cast<const char*>(&table->ColumnsCount), sizeof table->ColumnsCount);
        const ImGuiTableColumnSettings* column = table->GetColumnSettings();
        for (int n = 0; n < table->ColumnsCount; ++n, ++column) {
            const int fields[] = {column->Index,         column->DisplayOrder, column->SortOrder,
                                  column->SortDirection, column->IsEnabled,    column->IsStretch};
            kept.append(reinterpret_cast<const char*>(&column->WidthOrWeight), sizeof column->WidthOrWeight);
            kept.append(reinterpret_cast<const char*>(&column->UserID), sizeof column->UserID);
            kept.append(reinterpret_cast<const char*>(fields), sizeof fields);
        }
    }
    ImGui::DestroyContext(context);
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string filtered = GUIConfig::filterSettings(text, knownTables());
    if (GUIConfig::filterSettings(filtered, knownTables()) != filtered)
        abort();

    ImGuiContext* context = newContext();
    ImGui::LoadIniSettingsFromMemory(filtered.c_str(), filtered.size());
    for (int frame = 0; frame < 4; ++frame)
        buildFrame(frame == 1);
    size_t savedSize = 0;
    const char* savedText = ImGui::SaveIniSettingsToMemory(&savedSize);
    const std::string saved(savedText, savedSize);
    ImGui::DestroyContext(context);

    const std::string again = GUIConfig::filterSettings(saved, knownTables());
    // Everything the library writes comes back as it wrote it; but for a column's
    // user ID, which it writes in a spelling it cannot read back, so that the rest
    // of that line goes unread and the column's order with it.
    if (saved.find("UserID=") == std::string::npos && settingsRead(again) != settingsRead(saved))
        abort();
    if (GUIConfig::filterSettings(again, knownTables()) != again)
        abort();
    return 0;
}
