#pragma once
// The one Dear ImGui set-up that the game's screens share: the library context,
// its style, and the SDL2 and OpenGL3 backends on the renderer's window and
// context. Opens at most one GUI frame per drawn frame.

#include <memory>

namespace Game {

class GUIConfig {
public:
    // The current set-up, made on the first call and again after every holder
    // has let it go; the caller holds it through the returned pointer.
    static std::shared_ptr<GUIConfig> getInstance();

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
    static void newFrame();

    bool initialized = false;
    bool frameEnded = true;
};

} // namespace Game
