/*
 * Runs the high-score screen in one of two modes held in screenMode: 1 is the name entry for a
 * finished game, 0 is the table of records loaded through HighscoreFile. Each update builds the
 * window for the current mode only when print has set guiDirty since the last build, so a window
 * is built once per drawn frame and only after the GUI has started. Save or Abort in the name
 * entry switches screenMode to 0 and reloads the file. In the table, header buttons sort entries
 * in place and Exit pops the screen. The typed name lives in a static buffer, so it carries over
 * to the next name entry.
 */
#include "game/state/Highscores.h"

#include "engine/core/Application.h"
#include "engine/debug/Log.h"
#include "engine/render/Render.h"
#include "game/GUIConfig.h"
#include "game/state/HighscoreFile.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Game {
namespace State {

namespace {
constexpr ImGuiWindowFlags NAME_ENTRY_FLAGS =
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_AlwaysAutoResize;

// Header buttons of the sortable columns, indexed by Column.
constexpr const char* COLUMN_HEADERS[Highscores::COLUMN_COUNT] = {
    "Name", "Score", "Accuracy", "Bugs fixed", "Bugs introduced", "Stashed changes", "CPU time",
};

// Records with the better value come first.
bool isBetter(const Level::Stats& a, const Level::Stats& b, Highscores::Column column) {
    // Higher is better for score, accuracy and bugs fixed. Lower is better for bugs introduced,
    // stashed changes and CPU time. NAME and any other value are never better, so they impose no
    // order.
    switch (column) {
    case Highscores::SCORE:
        return Highscores::getScore(a) > Highscores::getScore(b);
    case Highscores::ACCURACY:
        return Highscores::getAccuracy(a) > Highscores::getAccuracy(b);
    case Highscores::BUGS_FIXED:
        return a.bugsFixed > b.bugsFixed;
    case Highscores::BUGS_INTRODUCED:
        return a.bugsIntroduced < b.bugsIntroduced;
    case Highscores::STASHED_CHANGES:
        return a.stashedChanges < b.stashedChanges;
    case Highscores::CPU_TIME:
        return a.cpuTime < b.cpuTime;
    default:
        return false;
    }
}

void centreNextWindow() {
    Engine::Render::Render* render = Engine::Render::getInstance();
    ImVec2 centre(0.5f * static_cast<float>(render->getWindowWidth()),
                  0.5f * static_cast<float>(render->getWindowHeight()));
    // The pivot of 0.5, 0.5 puts the window's own centre on the screen centre, not its top-left
    // corner. ImGuiCond_Always applies the position again on every frame.
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
}
} // namespace

// It is static, so every Highscores screen shares it and it keeps its text from one screen to the
// next.
char Highscores::nameBuff[256] = "Name";

Highscores::Highscores() {
    loadHighscores(FILE_PATH);
    guiConfig = GUIConfig::getInstance();
}

// screenMode 1 selects the name entry. entries stays empty until Save or Abort loads the file.
Highscores::Highscores(const Level::Stats& stats) : screenMode(1), newStats(stats) {
    guiConfig = GUIConfig::getInstance();
}

Highscores::~Highscores() {
    // Releases this screen's share of the GUI set-up.
    guiConfig.reset();
}

bool Highscores::init(Engine::Core::Application* application) {
    LOG_DBG("State.Highscores.init");
    this->application = application;
    return true;
}

bool Highscores::update(float dt) {
    // Windows can be built only into an open frame, which a GUI that did not start never has.
    if (!guiConfig->isInitialized())
        return false;
    guiConfig->update(dt);
    if (screenMode == 1)
        updateGuiSave(dt);
    else
        updateGuiShow(dt);
    return false;
}

void Highscores::event(const SDL_Event& event) {
    if (guiConfig->isInitialized())
        ImGui_ImplSDL2_ProcessEvent(&event);
}

void Highscores::print(float dt) {
    (void)dt;
    drawGui();
}

void Highscores::clear() {
    LOG_DBG("State.Highscores.clear");
}

void Highscores::pause() {
    LOG_DBG("State.Highscores.pause");
}

void Highscores::resume() {
    LOG_DBG("State.Highscores.resume");
}

void Highscores::loadHighscores(const std::string& path) {
    std::vector<Level::Stats> records;
    if (!HighscoreFile::read(path, records)) {
        LOG_WARN("Could not open highscores file");
        return;
    }
    for (const Level::Stats& r : records)
        LOG_DBG("> {}: {} {} {} {} {}", r.playerName, r.shotsFired, r.stashedChanges, r.bugsFixed, r.bugsIntroduced,
                r.cpuTime);
    // Newest first: records are only ever appended.
    std::reverse(records.begin(), records.end());
    entries.swap(records);
}

bool Highscores::saveHighscore(const std::string& path) {
    // The cleaned name stays in the field, to be offered the next time.
    std::string name = HighscoreFile::cleanName(nameBuff);
    // cleanName replaces bytes one for one and stops at the zero byte, so the cleaned name is
    // never longer than the buffer's text, or one byte for an empty name. The copy back therefore
    // always fits.
    std::snprintf(nameBuff, sizeof(nameBuff), "%s", name.c_str());
    Level::Stats record = newStats;
    record.playerName = name;
    // On failure screenMode stays 1, so the name entry is shown again and Save can be tried again.
    if (!HighscoreFile::append(path, record)) {
        LOG_WARN("Could not open highscores file");
        return false;
    }
    screenMode = 0;
    loadHighscores(path);
    return true;
}

void Highscores::abort(const std::string& path) {
    screenMode = 0;
    loadHighscores(path);
}

int32_t Highscores::getScore(const Level::Stats& stats) {
    // 64 bits: counts edited by hand could overflow 32; the float steps keep
    // the results of real games as they always were.
    int64_t counted = 100 * static_cast<int64_t>(stats.bugsFixed) - 1000 * static_cast<int64_t>(stats.bugsIntroduced) -
                      20 * static_cast<int64_t>(stats.stashedChanges);
    // The second float step adds 20 per bug fixed back, for 120 in all. Example: 10 fixed, 1
    // introduced, 2 stashed and 30.0 s give counted = 1000 - 1000 - 40 = -40, then -40 - 600 + 200
    // = -440.
    float score = static_cast<float>(counted) - 20 * stats.cpuTime +
                  static_cast<float>(20 * static_cast<int64_t>(stats.bugsFixed));
    // A NaN CPU time makes the score NaN, which neither bound check below would catch.
    if (std::isnan(score))
        return 0;
    // 2147483648.0f is 2^31, the smallest float that no int32 holds. Converting it or anything
    // larger would be undefined behaviour, so such scores are clamped first.
    if (score >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (score <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(score);
}

float Highscores::getAccuracy(const Level::Stats& stats) {
    if (stats.shotsFired == 0)
        return 0.0f;
    // Example: 3 bugs fixed with 4 shots gives 75.
    return 100.0f * static_cast<float>(stats.bugsFixed) / static_cast<float>(stats.shotsFired);
}

void Highscores::sortEntries(std::vector<Level::Stats>& entries, Column column) {
    // NAME and out-of-range values return at once and leave the order as it was.
    if (column <= NAME || column >= COLUMN_COUNT)
        return;
    // std::sort is not stable, so records with equal values may end up in any order among
    // themselves.
    std::sort(entries.begin(), entries.end(),
              [column](const Level::Stats& a, const Level::Stats& b) { return isBetter(a, b, column); });
}

void Highscores::formatCell(const Level::Stats& stats, Column column, char* text, size_t size) {
    switch (column) {
    case NAME:
        std::snprintf(text, size, "%s", stats.playerName.c_str());
        break;
    case SCORE:
        std::snprintf(text, size, "%d", getScore(stats));
        break;
    case ACCURACY:
        // With no shots the cell shows the word Zero, so a game without shots reads differently
        // from one whose shots fixed nothing (0.00%).
        if (stats.shotsFired == 0)
            std::snprintf(text, size, "%s", "Zero");
        else
            std::snprintf(text, size, "%.2f%%", getAccuracy(stats));
        break;
    case BUGS_FIXED:
        std::snprintf(text, size, "%d", static_cast<int>(stats.bugsFixed));
        break;
    case BUGS_INTRODUCED:
        std::snprintf(text, size, "%d", static_cast<int>(stats.bugsIntroduced));
        break;
    case STASHED_CHANGES:
        std::snprintf(text, size, "%d", static_cast<int>(stats.stashedChanges));
        break;
    // Covers CPU_TIME and any other value.
    default:
        std::snprintf(text, size, "%.2fs", stats.cpuTime);
        break;
    }
}

void Highscores::updateGuiShow(float dt) {
    (void)dt;
    // drawGui sets guiDirty on every print, so this window is built at most once per drawn frame.
    if (!guiDirty)
        return;
    guiDirty = false;
    centreNextWindow();
    // Applied again every frame, so the window stays 800 by 600.
    ImGui::SetNextWindowSize(ImVec2(800.0f, 600.0f), ImGuiCond_Always);
    ImGui::Begin("High scores", nullptr, ImGuiWindowFlags_NoCollapse);
    buildTable();
    ImGui::NewLine();
    ImGui::Separator();
    if (ImGui::Button("Exit"))
        application->popStateSafe();
    ImGui::End();
}

void Highscores::buildTable() {
    // A table that is not visible is not begun, and so must not be ended.
    if (!ImGui::BeginTable("scores", COLUMN_COUNT))
        return;
    buildHeaderRow();
    // Only the first MAX_ROWS entries are shown. They are the newest until a header is clicked.
    size_t rows = std::min(entries.size(), MAX_ROWS);
    for (size_t i = 0; i < rows; ++i)
        buildRow(entries[i]);
    ImGui::EndTable();
}

void Highscores::buildHeaderRow() {
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(COLUMN_HEADERS[NAME]);
    // NAME is a plain label, so the sort buttons start at SCORE.
    for (int column = SCORE; column < COLUMN_COUNT; ++column) {
        ImGui::TableNextColumn();
        // The rows below already show the new order.
        if (ImGui::Button(COLUMN_HEADERS[column]))
            sortEntries(entries, static_cast<Column>(column));
    }
}

void Highscores::buildRow(const Level::Stats& stats) {
    // Big enough for a name of 254 bytes and every number.
    char cell[288];
    for (int column = NAME; column < COLUMN_COUNT; ++column) {
        ImGui::TableNextColumn();
        // formatCell's snprintf truncates anything longer than the cell.
        formatCell(stats, static_cast<Column>(column), cell, sizeof(cell));
        ImGui::TextUnformatted(cell);
    }
}

void Highscores::updateGuiSave(float dt) {
    (void)dt;
    if (!guiDirty)
        return;
    guiDirty = false;
    centreNextWindow();
    ImGui::Begin("High scores", nullptr, NAME_ENTRY_FLAGS);
    // The size passed is one less than the 256-byte buffer, so the field never writes the buffer's
    // last byte.
    ImGui::InputText("Your name: ", nameBuff, NAME_INPUT_SIZE);
    ImGui::Separator();
    if (ImGui::Button("Save"))
        saveHighscore(FILE_PATH);
    if (ImGui::Button("Abort"))
        abort(FILE_PATH);
    ImGui::End();
}

void Highscores::drawGui() {
    guiDirty = true;
    guiConfig->draw();
    // From the second frame of each screen on, its window is laid out and takes clicks.
    if (drawnMode != screenMode) {
        drawnMode = screenMode;
        // The count starts again whenever the screen changes mode, so the ready line is logged
        // once for each mode shown.
        framesDrawn = 0;
    }
    if (++framesDrawn == 2)
        LOG_DBG("State.Highscores.ready");
}

} // namespace State
} // namespace Game
