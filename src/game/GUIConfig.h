#pragma once
// The one Dear ImGui set-up that the game's screens share: the library context,
// its style, and the SDL2 and OpenGL3 backends on the renderer's window and
// context. Opens at most one GUI frame per drawn frame. Reads and writes the
// library's settings file itself, so that only a regular file is ever opened.

#include <cstdint>
#include <memory>
#include <string>

namespace Game {

class GUIConfig {
public:
    // The current set-up, made on the first call and again after every holder
    // has let it go; the caller holds it through the returned pointer.
    static std::shared_ptr<GUIConfig> getInstance();

    // A settings file larger than this is treated as absent: the game's own is a
    // few hundred bytes, and the library looks its entries up one by one in
    // lists, so a huge file would cost time quadratic in its size.
    static constexpr uint64_t SETTINGS_MAX_BYTES = 64 * 1024;

    // The settings text cut down to what the library's readers take safely: the
    // window and table entries as the library would read them, rewritten plainly,
    // less every value out of the library's ranges (a table of more columns than
    // it supports overruns its settings storage). Comments, lines outside an
    // entry and entries of no kind the library knows are left out: it ignores them.
    static std::string filterSettings(const std::string& text);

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

    bool initialized = false;
    bool frameEnded = true;
};

} // namespace Game
