#pragma once
// The high-score screen: after a game, the name entry that appends the result to
// "highscores.txt"; otherwise the table of the file's newest records, sortable
// by clicking a column header. Holds the shared GUI set-up while it lives.

#include "engine/core/ApplicationState.h"
#include "game/Level.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Game {
class GUIConfig;

namespace State {

class Highscores : public Engine::Base::ApplicationState {
public:
    enum Column { NAME = 0, SCORE, ACCURACY, BUGS_FIXED, BUGS_INTRODUCED, STASHED_CHANGES, CPU_TIME, COLUMN_COUNT };

    static constexpr const char* FILE_PATH = "highscores.txt";
    // The table shows the first rows only; the rest still take part in sorting.
    static constexpr size_t MAX_ROWS = 10;
    // The text field's buffer size as the GUI library is told it.
    static constexpr size_t NAME_INPUT_SIZE = 255;

    // The table: reads the file at once.
    Highscores();
    // The name entry for a finished game; the file is read after the save.
    explicit Highscores(const Level::Stats& stats);
    ~Highscores() override;

    bool init(Engine::Core::Application* application) override;
    bool update(float dt) override;
    void event(const SDL_Event& event) override;
    void print(float dt) override;
    bool isOverlay() const override { return false; }
    void clear() override;
    void pause() override;
    void resume() override;
    std::string getName() const override { return "highscores"; }

    // Replaces entries by the file's records, newest first; keeps them when the file cannot be read.
    void loadHighscores(const std::string& path);
    // Appends newStats under the cleaned name in nameBuff and shows the table;
    // stays in the name entry when the file could not be written.
    bool saveHighscore(const std::string& path);
    // Leaves the name entry without saving and shows the table.
    void abort(const std::string& path);

    int32_t getScreenMode() const { return screenMode; }
    const std::vector<Level::Stats>& getEntries() const { return entries; }
    // The name text field's contents, shared by every high-score screen.
    static char* getNameBuffer() { return nameBuff; }

    // 120 per bug fixed, less 1000 per bug introduced, 20 per stashed change and
    // 20 per second of CPU time, truncated toward zero into the int32 range.
    static int32_t getScore(const Level::Stats& stats);
    // Per cent of shots that fixed a bug; 0 before any shot.
    static float getAccuracy(const Level::Stats& stats);
    // Sorts every record by the column, best first; NAME leaves them as they are.
    static void sortEntries(std::vector<Level::Stats>& entries, Column column);
    // The text of one table cell, written into text (always zero-terminated).
    static void formatCell(const Level::Stats& stats, Column column, char* text, size_t size);

private:
    void updateGuiShow(float dt);
    void updateGuiSave(float dt);
    void buildTable();
    void buildHeaderRow();
    void buildRow(const Level::Stats& stats);
    void drawGui();

    static char nameBuff[256];

    int32_t screenMode = 0;
    Level::Stats newStats;
    std::vector<Level::Stats> entries;
    std::shared_ptr<GUIConfig> guiConfig;
    bool guiDirty = true;
    int32_t drawnMode = -1;
    int framesDrawn = 0;
};

} // namespace State
} // namespace Game
