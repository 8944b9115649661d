#include "game/GUIConfig.h"

#include "engine/debug/Log.h"
#include "engine/render/Render.h"

#include "engine/io/filesystem.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace Game {

namespace {

// Values the library writes for its tables; anything outside them is hostile.
// A column never laid out (hidden since its table was made) is written with the
// width or weight -1, which the library reads back as "fit to the contents".
constexpr float MIN_REF_SCALE = 1.0f;
constexpr float MAX_REF_SCALE = 1024.0f;
// Widths are whole pixels in a float: beyond 2^24 they are no longer exact.
constexpr int MAX_COLUMN_WIDTH = 1 << 24;
// The library writes weights with four decimals: a smaller one would come back
// as 0, which a stretched column divides by.
constexpr float MIN_COLUMN_WEIGHT = 0.0001f;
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

// One line of a table entry as the library reads it: a reference scale, or a
// column's fields, each of which may be missing (-1 where it cannot be).
struct TableLine {
    bool refScale = false;
    float scale = 0.0f;
    int column = -1;
    bool hasUser = false;
    ImU32 user = 0;
    bool hasWidth = false;
    int width = 0;
    bool hasWeight = false;
    float weight = 0.0f;
    int visible = -1;
    int order = -1;
    int sort = -1;
    char direction = 'v';
};

// Walks the settings text line by line exactly as the library's loader does
// (lines end at '\n' or '\r', ';' starts a comment, a header line is
// "[Type][Name]", a malformed header keeps the entry open, the kind of entry is
// found by the hash of its type name) and writes what each entry's reader would
// take, in the library's own spelling, keeping only values in its ranges. A
// table entry is held back until it ends, and dropped whole when the library
// would stop on it.
class SettingsFilter {
public:
    explicit SettingsFilter(const std::vector<GUIConfig::SettingsTable>& tables) : tables(tables) {}
    std::string run(const std::string& text);

private:
    enum class Entry { None, Window, Table };
    // Which fields of a table entry the library may be given.
    struct Keep {
        bool orders;
        bool visible;
        bool sorts;
    };

    void line(const std::string& raw);
    void header(const std::string& raw);
    void openTable(const std::string& name);
    void closeTable();
    Keep fieldsToKeep() const;
    void writeTableLine(const TableLine& line, Keep keep);
    void windowLine(const char* text);
    void tableLine(const char* text);
    void columnFields(const char* text, TableLine& line) const;

    const std::vector<GUIConfig::SettingsTable>& tables;
    std::string out;
    Entry entry = Entry::None;
    ImGuiID tableId = 0;
    int tableColumns = 0;
    std::vector<TableLine> tableLines;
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
    closeTable();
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
    closeTable();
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
    int count = 0;
    if (std::sscanf(name.c_str(), "0x%08X,%d", &id, &count) < 2)
        return;
    // The library sizes the entry's storage by the count unchecked, and keeps
    // the count and column numbers in 8 bits and column sets in 64.
    if (count < 1 || count > IMGUI_TABLE_MAX_COLUMNS)
        return;
    entry = Entry::Table;
    tableId = id;
    tableColumns = count;
    tableLines.clear();
}

// The library applies a table entry to the table of its ID whatever its count,
// and then stops on its own checks: when no column is left visible, when all
// 64 columns sort (its count of sorting columns must stay below 64), and when
// some columns have an order and others none (the order -1 shifts a 64-bit mask
// and indexes before its arrays). Such fields are left out: the table is then
// built as the library builds it when it finds orders that are no permutation
// of the columns (which it drops), and with every column shown or no sort.
SettingsFilter::Keep SettingsFilter::fieldsToKeep() const {
    // Each column's last value of each field, as the library keeps them.
    std::vector<int> visible(static_cast<size_t>(tableColumns), 1);
    std::vector<int> order(static_cast<size_t>(tableColumns), -1);
    std::vector<int> sort(static_cast<size_t>(tableColumns), -1);
    for (const TableLine& line : tableLines) {
        if (line.refScale)
            continue;
        const size_t column = static_cast<size_t>(line.column);
        visible[column] = line.visible >= 0 ? line.visible : visible[column];
        order[column] = line.order >= 0 ? line.order : order[column];
        sort[column] = line.sort >= 0 ? line.sort : sort[column];
    }
    uint64_t orders = 0;
    int shown = 0;
    int sorting = 0;
    for (size_t column = 0; column < visible.size(); ++column) {
        orders |= order[column] >= 0 ? uint64_t(1) << order[column] : 0;
        shown += visible[column];
        sorting += sort[column] >= 0 ? 1 : 0;
    }
    const uint64_t everyOrder = tableColumns == 64 ? ~uint64_t(0) : (uint64_t(1) << tableColumns) - 1;
    return Keep{orders == everyOrder, shown > 0, sorting < IMGUI_TABLE_MAX_COLUMNS};
}

void SettingsFilter::closeTable() {
    if (entry != Entry::Table)
        return;
    entry = Entry::None;
    for (const GUIConfig::SettingsTable& table : tables) {
        if (table.id == tableId && table.columns != tableColumns)
            return;
    }
    const Keep keep = fieldsToKeep();
    out += fmt::format("[Table][0x{:08X},{}]\n", tableId, tableColumns);
    for (const TableLine& line : tableLines)
        writeTableLine(line, keep);
}

void SettingsFilter::writeTableLine(const TableLine& line, Keep keep) {
    if (line.refScale) {
        out += fmt::format("RefScale={}\n", line.scale);
        return;
    }
    out += fmt::format("Column {}", line.column);
    if (line.hasUser)
        out += fmt::format(" UserID=0x{:08X}", line.user);
    if (line.hasWidth)
        out += fmt::format(" Width={}", line.width);
    if (line.hasWeight)
        out += fmt::format(" Weight={}", line.weight);
    if (line.visible >= 0 && keep.visible)
        out += fmt::format(" Visible={}", line.visible);
    if (line.order >= 0 && keep.orders)
        out += fmt::format(" Order={}", line.order);
    if (line.sort >= 0 && keep.sorts)
        out += fmt::format(" Sort={}{}", line.sort, line.direction);
    out += "\n";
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
    TableLine line;
    if (std::sscanf(text, "RefScale=%f", &line.scale) == 1) {
        line.refScale = true;
        if (line.scale >= MIN_REF_SCALE && line.scale <= MAX_REF_SCALE)
            tableLines.push_back(line);
        return;
    }
    int read = 0;
    if (std::sscanf(text, "Column %d%n", &line.column, &read) != 1 || line.column < 0 || line.column >= tableColumns)
        return;
    columnFields(skipBlanks(text + read), line);
    tableLines.push_back(line);
}

// The fields of a column line, each optional but in this order, as the library
// reads them; a field out of range is left out and the ones after it kept.
void SettingsFilter::columnFields(const char* text, TableLine& line) const {
    int value = 0;
    int read = 0;
    float weight = 0.0f;
    char direction = 0;
    if (std::sscanf(text, "UserID=0x%08X%n", &line.user, &read) == 1) {
        text = skipBlanks(text + read);
        line.hasUser = true;
    }
    // A negative width or weight is one never laid out: the column fits itself.
    if (std::sscanf(text, "Width=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        line.hasWidth = value <= MAX_COLUMN_WIDTH;
        line.width = value;
    }
    if (std::sscanf(text, "Weight=%f%n", &weight, &read) == 1) {
        text = skipBlanks(text + read);
        // Not 0, which a stretched column divides by, nor NaN, which fails every
        // comparison.
        line.hasWeight = (weight >= MIN_COLUMN_WEIGHT && weight <= MAX_COLUMN_WEIGHT) ||
                         (weight < 0.0f && weight >= -MAX_COLUMN_WEIGHT);
        line.weight = weight;
    }
    if (std::sscanf(text, "Visible=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        line.visible = value == 0 || value == 1 ? value : -1;
    }
    // An order or sort rank beyond the columns shifts a 64-bit mask out of range
    // and indexes past the table's own arrays.
    if (std::sscanf(text, "Order=%d%n", &value, &read) == 1) {
        text = skipBlanks(text + read);
        line.order = value >= 0 && value < tableColumns ? value : -1;
    }
    if (std::sscanf(text, "Sort=%d%c%n", &value, &direction, &read) == 2 && value >= 0 && value < tableColumns) {
        line.sort = value;
        line.direction = direction == '^' ? '^' : 'v';
    }
}

} // namespace

const std::vector<GUIConfig::SettingsTable>& GUIConfig::gameTables() {
    // The high-score table: "scores" in the window "High scores".
    static const std::vector<SettingsTable> tables = {{ImHashStr("scores", 0, ImHashStr("High scores")), 7}};
    return tables;
}

std::string GUIConfig::filterSettings(const std::string& text, const std::vector<SettingsTable>& tables) {
    return SettingsFilter(tables).run(text);
}

size_t GUIConfig::settingsEntries(const std::string& filtered) {
    size_t entries = filtered.empty() || filtered[0] != '[' ? 0 : 1;
    for (size_t at = filtered.find("\n["); at != std::string::npos; at = filtered.find("\n[", at + 1))
        ++entries;
    return entries;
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
// handed over with its length. A file that is not read (no regular file, too
// large, unreadable) leaves the library without settings and is kept as it is.
void GUIConfig::loadSettings() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.IniFilename)
        settingsPath = io.IniFilename;
    // From here on the library neither reads nor writes the file itself.
    io.IniFilename = nullptr;
    if (settingsPath.empty())
        return;
    std::string text;
    const Engine::IO::ReadStatus status = Engine::IO::readRegularFile(settingsPath, text, SETTINGS_MAX_BYTES);
    if (status != Engine::IO::ReadStatus::Ok) {
        struct stat info;
        // Only a file that is not there yet is made anew: none at all, or none
        // where a link (settings kept in another folder) points. A loop of
        // links is no file to make.
        settingsWritable = stat(settingsPath.c_str(), &info) != 0 && errno == ENOENT;
        if (!settingsWritable)
            LOG_WARN("GUI settings \"{}\" not read: no regular file, unreadable or over {} bytes; left as it is",
                     settingsPath, SETTINGS_MAX_BYTES);
        return;
    }
    const std::string filtered = filterSettings(text);
    if (settingsEntries(filtered) > SETTINGS_MAX_ENTRIES) {
        LOG_WARN("GUI settings \"{}\" not read: over {} entries; left as it is", settingsPath, SETTINGS_MAX_ENTRIES);
        return;
    }
    settingsWritable = true;
    ImGui::LoadIniSettingsFromMemory(filtered.c_str(), filtered.size());
}

// The library's own save opens the file with a plain open for writing, which
// waits for ever on a FIFO: the settings go to a regular file only, or nowhere,
// and never over a file that was there but not read. The library asks for a
// save only a few seconds after a change, so a failure is told once each time.
void GUIConfig::saveSettings() {
    ImGui::GetIO().WantSaveIniSettings = false;
    if (settingsPath.empty() || !settingsWritable)
        return;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    std::string backup;
    const Engine::IO::WriteStatus status = Engine::IO::replaceRegularFile(settingsPath, {{text, size}}, &backup);
    if (status == Engine::IO::WriteStatus::Unopenable)
        LOG_WARN("GUI settings \"{}\" not saved: no regular file can be written there", settingsPath);
    else if (status == Engine::IO::WriteStatus::StaleBackup)
        LOG_WARN("GUI settings \"{}\" not saved: \"{}\" beside it could not be put back over it (a full or read-only "
                 "disk) or is no backup of this game's; it is kept as it is",
                 settingsPath, backup);
    else if (status != Engine::IO::WriteStatus::Ok && !backup.empty())
        LOG_WARN("GUI settings \"{}\" not saved: the write failed; the old settings are kept in \"{}\"", settingsPath,
                 backup);
    else if (status != Engine::IO::WriteStatus::Ok)
        LOG_WARN("GUI settings \"{}\" not saved: the write failed; the file is left as it was", settingsPath);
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
