#pragma once
// The one Dear ImGui set-up that the game's screens share: the library context,
// its style, and the SDL2 and OpenGL3 backends on the renderer's window and
// context. Opens at most one GUI frame per drawn frame. Reads and writes the
// library's settings file itself, so that only a regular file is ever opened.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Game {

class GUIConfig {
public:
    // The current set-up, made on the first call and again after every holder
    // has let it go; the caller holds it through the returned pointer.
    static std::shared_ptr<GUIConfig> getInstance();

    // A settings file larger than this is not read, as the INI files are not: the
    // library reads any size, and this bounds only the memory the text takes.
    static constexpr uint64_t SETTINGS_MAX_BYTES = 16u << 20;
    // A settings file of more entries than this is not read: the library looks
    // each entry up among all before it, so that many of the smallest entries take
    // it a quarter of a second, and 62,000 (1 MiB) take it 3.5 s.
    static constexpr size_t SETTINGS_MAX_ENTRIES = 16384;

    // A table the game builds: the library's ID of it and its number of columns.
    struct SettingsTable {
        uint32_t id;
        int columns;
    };
    // The tables of the game's own screens.
    static const std::vector<SettingsTable>& gameTables();

    // The settings text cut down to what the library reads without stopping:
    // the window and table entries as the library would read them, rewritten
    // plainly with every value it writes itself, less every value out of its
    // ranges (a table of more columns than it supports overruns its settings
    // storage) and every table entry it would stop on when it builds the table
    // (every column hidden, a sort on all 64 columns, an order missing beside
    // others, a count other than that of the known table of its ID). Comments,
    // lines outside an entry and entries of no kind the library knows are left
    // out: it ignores them.
    static std::string filterSettings(const std::string& text,
                                      const std::vector<SettingsTable>& tables = gameTables());
    // How many entries a filtered text holds.
    static size_t settingsEntries(const std::string& filtered);

    // Shuts the backends down and destroys the context, when the set-up was made.
    ~GUIConfig();
    GUIConfig(const GUIConfig&) = delete;
    GUIConfig& operator=(const GUIConfig&) = delete;

    // Opens a GUI frame unless one is open already (dt is not used: the
    // platform backend measures frame time itself). Nothing when not ready.
    void update(float dt);
    // Ends, renders and draws the open frame over what was drawn before.
    // Nothing when not ready.
    void draw();

    // False when a backend did not start: then no frame may be opened or
    // rendered, and the screens build no GUI windows.
    bool isInitialized() const { return initialized; }
    // True while no GUI frame is open.
    bool isFrameEnded() const { return frameEnded; }

private:
    GUIConfig();

    bool startBackends();
    void applyStyle();
    void loadSettings();
    void saveSettings();
    static void newFrame();

    // Where the settings are read and written; empty when the library keeps none.
    std::string settingsPath;
    // The settings file was read, or there was none: only then is it written,
    // so that a file the game did not take is never written over.
    bool settingsWritable = false;

    bool initialized = false;
    bool frameEnded = true;
};

} // namespace Game
