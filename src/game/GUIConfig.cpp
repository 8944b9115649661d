#include "game/GUIConfig.h"

#include "engine/debug/Log.h"
#include "engine/render/Render.h"

#include "engine/io/filesystem.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <string>

namespace Game {

namespace {

// Values the library writes for its tables; anything outside them is hostile.
constexpr float MIN_REF_SCALE = 1.0f;
constexpr float MAX_REF_SCALE = 1024.0f;
constexpr int MAX_COLUMN_WIDTH = 32767;
constexpr float MAX_COLUMN_WEIGHT = 1.0e6f;

// One line as the library's readers see it: it stops at a zero byte.
std::string asCString(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// Walks the settings text line by line exactly as the library's loader does
// (lines end at '\n' or '\r', ';' starts a comment, a header line is
// "[Type][Name]", a malformed header keeps the entry open, the kind of entry is
// found by the hash of its type name) and writes what each entry's reader would
// take, in the library's own spelling, keeping only values in its ranges.
class SettingsFilter {
public:
    std::string run(const std::string& text);

private:
    enum class Entry { None, Window, Table };

    void line(const std::string& raw);
    void header(const std::string& raw);
    void openTable(const std::string& name);
    void windowLine(const char* text);
    void tableLine(const char* text);
    std::string columnFields(const char* text) const;

    std::string out;
    Entry entry = Entry::None;
    int tableColumns = 0;
};

std::string SettingsFilter::run(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            line(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void SettingsFilter::line(const std::string& raw) {
    if (raw[0] == ';')
        return;
    if (raw[0] == '[' && raw.back() == ']') {
        header(raw);
        return;
    }
    const std::string text = asCString(raw);
    if (entry == Entry::Window)
        windowLine(text.c_str());
    else if (entry == Entry::Table)
        tableLine(text.c_str());
}

void SettingsFilter::header(const std::string& raw) {
    // The type ends at the first ']', the name starts after the next '[';
    // the closing ']' is the line's last byte.
    const size_t nameEnd = raw.size() - 1;
    const size_t typeEnd = raw.find(']', 1);
    if (typeEnd >= nameEnd)
        return;
    const size_t nameStart = raw.find('[', typeEnd + 1);
    if (nameStart >= nameEnd)
        return;
    const std::string type = asCString(raw.substr(1, typeEnd - 1));
    const std::string name = asCString(raw.substr(nameStart + 1, nameEnd - nameStart - 1));
    const ImGuiID hash = ImHashStr(type.c_str());
    entry = Entry::None;
    if (hash == ImHashStr("Window")) {
        entry = Entry::Window;
        out += "[Window][" + name + "]\n";
    } else if (hash == ImHashStr("Table")) {
        openTable(name);
    }
}

void SettingsFilter::openTable(const std::string& name) {
    ImGuiID id = 0;
    int columns = 0;
    if (std::sscanf(name.c_str(), "0x%08X,%d", &id, &columns) < 2)
        return;
    // The library sizes the entry's storage by the count unchecked, and keeps
    // the count and column numbers in 8 bits and column sets in 64.
    if (columns < 1 || columns > IMGUI_TABLE_MAX_COLUMNS)
        return;
    entry = Entry::Table;
    tableColumns = columns;
    out += fmt::format("[Table][0x{:08X},{}]\n", id, columns);
}

void SettingsFilter::windowLine(const char* text) {
    int x = 0;
    int y = 0;
    // Any number is safe here: the library cuts places and sizes to 16 bits and
    // ignores sizes below 1.
    if (std::sscanf(text, "Pos=%i,%i", &x, &y) == 2)
        out += fmt::format("Pos={},{}\n", x, y);
    else if (std::sscanf(text, "Size=%i,%i", &x, &y) == 2)
        out += fmt::format("Size={},{}\n", x, y);
    else if (std::sscanf(text, "Collapsed=%d", &x) == 1)
        out += fmt::format("Collapsed={}\n", x);
}

void SettingsFilter::tableLine(const char* text) {
    float scale = 0.0f;
    if (std::sscanf(text, "RefScale=%f", &scale) == 1) {
        if (scale >= MIN_REF_SCALE && scale <= MAX_REF_SCALE)
            out += fmt::format("RefScale={:.9g}\n", scale);
        return;
    }
    int column = 0;
    int read = 0;
    if (std::sscanf(text, "Column %d%n", &column, &read) != 1 || column < 0 || column >= tableColumns)
        return;
    out += fmt::format("Column {}{}\n", column, columnFields(skipBlanks(text + read)));
}

// The fields of a column line, each optional but in this order, as the library
// reads them; a field out of range is left out and the ones after it kept.
std::string SettingsFilter::columnFields(const char* text) const {
    std::string fields;
    int value = 0;
    int read = 0;
    float weight = 0.0f;
    char direction = 0;
    ImU32 user = 0;
    if (std::sscanf(text, "UserID=0x%08X%n", &user, &read) == 1) {
        text = skipBlanks(text + read);
        fields += fmt::format(" UserID=0x{:08X}", user);
    }
    if (std::sscanf(text, "Width=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        if (value >= 0 && value <= MAX_COLUMN_WIDTH)
            fields += fmt::format(" Width={}", value);
    }
    if (std::sscanf(text, "Weight=%f%n", &weight, &read) == 1) {
        text = skipBlanks(text + read);
        // Not NaN either: a NaN weight fails both comparisons.
        if (weight > 0.0f && weight <= MAX_COLUMN_WEIGHT)
            fields += fmt::format(" Weight={:.9g}", weight);
    }
    if (std::sscanf(text, "Visible=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        if (value == 0 || value == 1)
            fields += fmt::format(" Visible={}", value);
    }
    // An order or sort rank beyond the columns shifts a 64-bit mask out of range
    // and indexes past the table's own arrays.
    if (std::sscanf(text, "Order=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        if (value >= 0 && value < tableColumns)
            fields += fmt::format(" Order={}", value);
    }
    if (std::sscanf(text, "Sort=%d%c%n", &value, &direction, &read) == 2 && value >= 0 && value < tableColumns)
        fields += fmt::format(" Sort={}{}", value, direction == '^' ? '^' : 'v');
    return fields;
}

} // namespace

std::string GUIConfig::filterSettings(const std::string& text) {
    return SettingsFilter().run(text);
}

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
    saveSettings();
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

// The library would read the file whole with no check of its kind or size (a
// FIFO blocks it, a device never ends), and it copies an empty file one byte
// short and reads past the copy: the text is read here, bounded, filtered and
// handed over with its length. A file that cannot be read is treated as absent.
void GUIConfig::loadSettings() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.IniFilename)
        settingsPath = io.IniFilename;
    // From here on the library neither reads nor writes the file itself.
    io.IniFilename = nullptr;
    std::string text;
    if (!settingsPath.empty() &&
        Engine::IO::readRegularFile(settingsPath, text, SETTINGS_MAX_BYTES) != Engine::IO::ReadStatus::Ok)
        text.clear();
    const std::string filtered = filterSettings(text);
    ImGui::LoadIniSettingsFromMemory(filtered.c_str(), filtered.size());
}

// The library's own save opens the file with a plain open for writing, which
// waits for ever on a FIFO: the settings go to a regular file only, or nowhere.
void GUIConfig::saveSettings() {
    ImGui::GetIO().WantSaveIniSettings = false;
    if (settingsPath.empty())
        return;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    Engine::IO::writeRegularFile(settingsPath, text, size, false);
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
    // The library asks for a save a few seconds after a window moved or resized.
    if (ImGui::GetIO().WantSaveIniSettings)
        saveSettings();
}

void GUIConfig::draw() {
    if (!initialized)
        return;
    frameEnded = true;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace Game
