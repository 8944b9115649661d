/*
 * A single renderer that opens an SDL window with a GL context, draws each frame into an
 * off-screen screen buffer and, in GUI mode, a separate GUI buffer, then at update copies or
 * shades the screen buffer into the window, lays the GUI buffer over it and swaps. A stack of
 * State entries carries the camera, shader, target, depth test, colour and light; some draws that
 * switch the shader push and pop around it. init must succeed first: nearly every method reads
 * states.back(), which pushFirstState creates and clear empties. The screen buffer's depth clear
 * waits in screenDepthOwed until settleDepth.
 */
#include "engine/render/Render.h"

#include "engine/debug/Log.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImagePtr.h"
#include "engine/graphics/Sprite.h"
#include "engine/graphics/SpriteFrame.h"
#include "engine/graphics/SpritePtr.h"
#include "engine/render/Model.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/TexturePtr.h"
#include "engine/render/VertexBuffer.h"
#include "engine/render/glError.h"
#include "engine/render/presentation.h"
#include "engine/render/shaderInterface.h"
#include "engine/render/vertexLayout.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

namespace Engine {
namespace Render {

namespace {

// Drawn centred while init finishes; if it fails to load, init still succeeds and nothing is
// shown.
const char* const LOADING_IMAGE = "data/image/loading.png";

// COLOR | DEPTH (1 | 2): the screen buffer gets a colour texture and a depth buffer, without
// stencil.
constexpr uint32_t BUFFER_FLAGS_SCREEN = 3;
// COLOR only: the GUI buffer has no depth attachment, which matches the GUI mode's disabled depth
// test.
constexpr uint32_t BUFFER_FLAGS_GUI = 1;
// Each uniform block has its own binding point, so attaching one buffer never displaces another.
constexpr uint32_t MATRIX_BINDING_POINT = 0;
constexpr uint32_t LIGHT_BINDING_POINT = 1;
constexpr uint32_t MATERIAL_BINDING_POINT = 2;

// Immediate draws feed the position and, when textured, the texture coordinates.
constexpr uint32_t POSITION_ATTRIBUTE = 0;
constexpr uint32_t UV_ATTRIBUTE = 1;

void enablePositionAttribute() { enableVertexAttribute(POSITION_ATTRIBUTE); }

void enableTexturedAttributes() {
    enableVertexAttribute(POSITION_ATTRIBUTE);
    enableVertexAttribute(UV_ATTRIBUTE);
}

void disableTexturedAttributes() {
    disableVertexAttribute(POSITION_ATTRIBUTE);
    disableVertexAttribute(UV_ATTRIBUTE);
}

// Copies x, y, z, w in that order, the layout of a GL vec4.
void toFloats(const Engine::Math::Vector& v, float out[4]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

} // namespace

// Made on the first getInstance call; the destructor, and with it clear, runs only if an owner
// deletes it.
Render* Render::instance = nullptr;

Render* Render::getInstance() {
    if (!instance) {
        instance = new Render();
    }
    return instance;
}

// Free-function shortcut to the same single instance.
Render* getInstance() {
    return Render::getInstance();
}

// Room for eight states up front, so pushes up to that depth do not reallocate and references such
// as State& top stay valid.
Render::Render() {
    states.reserve(8);
}

// clear deletes the GL buffers before the context and the context before the window, since the GL
// deletes need the context alive.
Render::~Render() {
    clear();
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

bool Render::init(int width, int height, const std::string& title, const std::string& iconPath,
                  FullScreenMode mode) {
    // A second call keeps the existing window and ignores the new size, title, icon and mode.
    if (window) {
        LOG_WARN("Render.init: Powtorna inicjalizacja rendera");
        return true;
    }
    LOG_INFO("Render.init: Startowanie rendera...");
    LOG_DBG("Render.init: [{}x{}px][title \"{}\"][icon \"{}\"][mode {}]", width, height, title, iconPath,
            getFullScreenModeText(mode));
    // Logs the drivers and displays before any window exists.
    logDevices();
    if (!createWindow(width, height, title, mode)) {
        return false;
    }
    SDL_DisplayMode displayMode = {};
    SDL_GetWindowDisplayMode(window, &displayMode);
    LOG_INFO("Render.init: Okno: {}x{}px@{}Hz", displayMode.w, displayMode.h, displayMode.refresh_rate);
    // The frame buffers take the display mode's size, whatever was asked for.
    width = displayMode.w;
    height = displayMode.h;
    // An empty path or a failed load leaves the window's default icon; the bitmap is held in icon
    // until clear.
    if (!iconPath.empty()) {
        icon = Engine::Graphics::BitmapPtr(iconPath);
        if (icon) {
            SDL_SetWindowIcon(window, icon->getSurface());
        }
    }
    SDL_ShowWindow(window);
    // Order matters: glewInit needs the current context made by createContext, and the buffer and
    // frame-buffer calls need the entry points GLEW loads. On the first failure init returns false
    // without releasing what it made; clear or the destructor does that.
    if (!createContext() || !initGlew() || !initBuffers() || !initTargets(width, height) || !loadDefaultShaders()) {
        return false;
    }
    // The GUI camera spans the display-mode size, the same pixels as both frame buffers.
    guiCamera.GUI(static_cast<float>(width), static_cast<float>(height));
    // Interval 1 ties swaps to the display refresh; failure only warns.
    if (SDL_GL_SetSwapInterval(1) != 0) {
        LOG_WARN("Render.init: Nie udalo sie wlaczyc vsynca");
    }
    setInitialGlState();
    // The base state must exist before showLoadingImage, whose setRenderMode and draw write into
    // states.back().
    pushFirstState();
    showLoadingImage();
    return true;
}

void Render::logDevices() const {
    LOG_DBG("Render.init: Sterowniki:");
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        LOG_DBG("Render.init:     [{:2d}]: {}", i, SDL_GetVideoDriver(i));
    }
    LOG_DBG("Render.init: Urzadzenia:");
    for (int j = 0; j < SDL_GetNumVideoDisplays(); ++j) {
        SDL_DisplayMode mode = {};
        SDL_GetCurrentDisplayMode(j, &mode);
        LOG_DBG("Render.init:     [{:2d}]: {}, {}x{}px@{}Hz", j, SDL_GetDisplayName(j), mode.w, mode.h,
                mode.refresh_rate);
    }
}

bool Render::createWindow(int width, int height, const std::string& title, FullScreenMode mode) {
    // No context version or profile is asked for: the draws use quads, which
    // need the compatibility profile the window system gives by default.
    uint32_t flags = getFullScreenModeFlag(mode) | SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    // E.g. FULLSCREEN_WINDOW gives SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL |
    // SDL_WINDOW_RESIZABLE; WINDOW adds no mode flag, since its flag is 0.
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        LOG_FAIL("Render.init: Nie udalo sie utworzyc okna: {}", SDL_GetError());
        return false;
    }
    // Recorded only once the window exists; setFullscreen compares against it to skip switches to
    // the same mode.
    fullScreenMode = mode;
    LOG_OK("Render.init: Utworzono okno");
    LOG_DBG("Render.init: Wybrany sterownik: {}", SDL_GetCurrentVideoDriver());
    return true;
}

bool Render::createContext() {
    LOG_INFO("Render.init: Tworzenie kontekstu OpenGLa...");
    // SDL makes the new context current on the calling thread, which every GL call after this
    // relies on.
    context = SDL_GL_CreateContext(window);
    if (!context) {
        // Without a context GL has no error to give; SDL holds the reason.
        LOG_FAIL("Render.init: Nie udalo sie utworzyc kontekstu OpenGLa: {}", SDL_GetError());
        return false;
    }
    LOG_OK("Render.init: Utworzono kontenst OpenGLa");
    logGlInfo();
    return true;
}

void Render::logGlInfo() {
    LOG_INFO("Render.init: Info:");
    LOG_INFO("Render.init:     Producent: {}", glGetString(GL_VENDOR));
    LOG_INFO("Render.init:     GPU      : {}", glGetString(GL_RENDERER));
    LOG_INFO("Render.init:     OpenGL   : {}", glGetString(GL_VERSION));
    LOG_INFO("Render.init:     Shader   : {}", glGetString(GL_SHADING_LANGUAGE_VERSION));
    // Base entry points only: GLEW is not initialised yet.
    GLint value = 0;
    LOG_INFO("Render.init: OpenGL:");
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    LOG_INFO("Render.init:     Maksymalna liczba tekstur: {} (min 48)", value);
    // The unit count sizes textureBindings: an answer of 192 resets it to 192, and 0 or less
    // resets it to 0.
    textureBindings.reset(value > 0 ? static_cast<size_t>(value) : 0);
    // value is reset before each query so a failed query logs 0, not the previous answer.
    value = 0;
    // getMaxTextureSize reads this same rectangle-texture limit.
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &value);
    LOG_INFO("Render.init:     Maksymalna wielkosc tekstury: {} (min 1024)", value);
    value = 0;
    glGetIntegerv(GL_MAX_UNIFORM_LOCATIONS, &value);
    LOG_INFO("Render.init:     Maksymalna liczba uniformow: {} (min 1024)", value);
    value = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &value);
    LOG_INFO("Render.init:     Maksymalna liczba buforow uniformow: {}", value);
    value = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &value);
    LOG_INFO("Render.init:     Maksymalna wielkosc bloku uniformow: {}", value);
}

bool Render::initGlew() {
    LOG_INFO("Render.init: Inicjalizacja GLEWa...");
    GLenum result = glewInit();
    if (result != GLEW_OK) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjalizowac GLEWa: {}", glewGetErrorString(result));
        return false;
    }
    LOG_OK("Render.init: Zainicjalizowano GLEWa");
    // Standard alpha blending; setFrameBuffer replaces the function with one that has a separate
    // alpha factor each time the target changes.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
}

// Three buffer names: vbo for streamed vertices, matrixUbo for the camera block and lightUbo for
// the light block. Each check relies on the field still being 0 from construction or clear, so a
// name left at 0 means generation failed; names already made stay for clear.
bool Render::initBuffers() {
    LOG_INFO("Render.init: Inicjalizacja buforow...");
    glGenBuffers(1, &vbo);
    if (vbo == 0) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjowac VBO [GLid: {}]", vbo);
        logGlError();
        return false;
    }
    LOG_OK("Render.init: Udalo sie zainicjowac VBO");
    glGenBuffers(1, &matrixUbo);
    if (matrixUbo == 0) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjowac UBO (macierze) [GLid: {}]", matrixUbo);
        logGlError();
        return false;
    }
    glGenBuffers(1, &lightUbo);
    if (lightUbo == 0) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjowac UBO (swiatlo) [GLid: {}]", lightUbo);
        logGlError();
        return false;
    }
    LOG_OK("Render.init: Udalo sie zainicjowac UBO");
    return true;
}

// Both targets take the display-mode size; if the GUI buffer fails, the screen buffer stays made
// until clear.
bool Render::initTargets(int width, int height) {
    if (!screenBuffer.init(width, height, static_cast<FrameBuffer::Buffers>(BUFFER_FLAGS_SCREEN))) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjowac buforu ekranu");
        return false;
    }
    if (!guiBuffer.init(width, height, static_cast<FrameBuffer::Buffers>(BUFFER_FLAGS_GUI))) {
        LOG_FAIL("Render.init: Nie udalo sie zainicjowac buforu interfejsu");
        return false;
    }
    return true;
}

// An empty handle means the load failed; both shaders must load for init to succeed.
bool Render::loadDefaultShaders() {
    defaultImageShader = ShaderPtr(std::string(RENDER_DEFAULT_SHADER_IMAGE));
    if (!defaultImageShader) {
        LOG_FAIL("Render.init: Nie udalo sie wczytac domyslnego shadera ({})", RENDER_DEFAULT_SHADER_IMAGE);
        return false;
    }
    defaultPrimitiveShader = ShaderPtr(std::string(RENDER_DEFAULT_SHADER_PRIMITIVE));
    if (!defaultPrimitiveShader) {
        LOG_FAIL("Render.init: Nie udalo sie wczytac domyslnego shadera prymitywow ({})",
                 RENDER_DEFAULT_SHADER_PRIMITIVE);
        return false;
    }
    return true;
}

// Culling stays off, but front and cull faces are set so that enabling it later drops
// clockwise-wound faces.
void Render::setInitialGlState() {
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    // LESS passes only strictly nearer fragments, so a later draw at the same depth is hidden.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // White with zero alpha: every glClear of a target or the window uses it, so a cleared GUI
    // buffer is fully transparent where nothing is drawn.
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
}

// Must run on an empty stack after initBuffers and initTargets: it creates the base state, gives
// matrixUbo its first contents from that state's cameraInfo, binds and clears the screen buffer,
// then selects the default image shader, which writes into the new state.
void Render::pushFirstState() {
    states.push_back(State());
    glBindBuffer(GL_UNIFORM_BUFFER, matrixUbo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(CameraInfo), &states.back().cameraInfo, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    logGlError();
    setFrameBuffer(screenBuffer, true);
    setShader(defaultImageShader);
}

// Draws the loading texture centred in the GUI buffer and presents it at once; update then resets
// the states, so the GUI mode set here does not carry over.
void Render::showLoadingImage() {
    TexturePtr texture = TexturePtr(std::string(LOADING_IMAGE));
    if (!texture) {
        return;
    }
    LOG_INFO("Render.init: Wyswietlanie ekranu wczytywania");
    setRenderMode(GUI);
    // E.g. a 1920x1080 window and a 400x200 texture give x = 760, y = 440.
    float x = static_cast<float>(getWindowWidth() - texture->getW()) * 0.5f;
    float y = static_cast<float>(getWindowHeight() - texture->getH()) * 0.5f;
    draw(Engine::Math::Orientation::GUI + Engine::Math::Vector(x, y, 0.0f, 0.0f), texture);
    update();
}

// glGetError returns and clears one recorded error per call; any others stay for the next call.
// The log names init whoever calls it.
void Render::logGlError() const {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        LOG_FAIL("Render.{}: Blad: {}", "init", glErrorText(error));
    }
}

// Each GL name is zeroed after deletion, so a second clear, such as the destructor after an
// explicit one, deletes nothing twice. GL objects go before the context, the context before the
// window. Afterwards window is null, so init may run again, and states is empty, so any call that
// reads states.back() needs init first.
void Render::clear() {
    if (vbo != 0) {
        glDeleteBuffers(1, &vbo);
        vbo = 0;
    }
    if (matrixUbo != 0) {
        glDeleteBuffers(1, &matrixUbo);
        matrixUbo = 0;
    }
    if (lightUbo != 0) {
        glDeleteBuffers(1, &lightUbo);
        lightUbo = 0;
    }
    screenBuffer.clear();
    guiBuffer.clear();
    screenDepthOwed = false;
    defaultImageShader = ShaderPtr();
    defaultPrimitiveShader = ShaderPtr();
    effectShader = ShaderPtr();
    textureBindings.reset(0);
    states.clear();
    if (context) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    icon = Engine::Graphics::BitmapPtr();
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Presentation

void Render::update() {
    // Only the draw binding moves to the window; the blit path sets the read binding itself.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int fbW = screenBuffer.getWidth();
    int fbH = screenBuffer.getHeight();
    int winW = 0;
    int winH = 0;
    getWindowSize(winW, winH);
    DrawRect rect = computeDrawRect(fbW, fbH, winW, winH, fullScreenMode);
    clearWindow(rect, winW, winH);
    // Half-extents of the full-screen quad: the frame buffer's size over the rectangle's. E.g. a
    // 1920x1080 buffer in a 960x540 rectangle gives rx = ry = 2; an equal-size rectangle gives 1.
    float rx = static_cast<float>(fbW) / static_cast<float>(rect.w);
    float ry = static_cast<float>(fbH) / static_cast<float>(rect.h);
    // Texture coordinates run from (0,0) at the (-rx,-ry) corner to (1,1) at (rx,ry), so the
    // buffer's bottom row meets the quad's bottom edge.
    const Vertex quad[4] = {
        Vertex(-rx, -ry, 0.0f, 0.0f, 0.0f),
        Vertex(-rx, ry, 0.0f, 0.0f, 1.0f),
        Vertex(rx, ry, 0.0f, 1.0f, 1.0f),
        Vertex(rx, -ry, 0.0f, 1.0f, 0.0f),
    };
    // setCamera stores this local's address in the top state; resetStates at the end replaces
    // every state, so none keeps it after update returns.
    Camera camera;
    camera.postprocess();
    setCamera(camera);
    // Both the effect pass and the overlay draw these four streamed vertices from vbo.
    streamVertices(quad, 4);
    enableTexturedAttributes();
    // The effect pass and the overlay lie at one depth: left on by a frame that
    // ends in the normal mode, depth testing would let the pass hide the overlay.
    setDepthTest(false);
    // With an effect shader the screen buffer reaches the window through that shader; otherwise
    // its colour is copied into the rectangle with linear filtering, and the read binding then
    // goes back to the base state's target.
    if (effectShader) {
        drawEffectPass();
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, screenBuffer.getFBO());
        glBlitFramebuffer(0, 0, fbW, fbH, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, states.front().frameBuffer->getFBO());
    }
    // Only frames that entered GUI mode draw the overlay; resetStates clears guiUsed.
    if (guiUsed) {
        drawGuiOverlay();
    }
    disableTexturedAttributes();
    // The next presentation clears or covers the whole window before anything
    // shows, so the window is not cleared again after the swap.
    SDL_GL_SwapWindow(window);
    // Leaves a fresh base state with the screen buffer bound and cleared for the next frame.
    resetStates();
}

// The window's colour shows around a picture that does not cover it, and
// under an effect pass, which blends over it; a copy that covers the whole
// window leaves nothing of it. Its depth is never tested.
void Render::clearWindow(const DrawRect& rect, int winW, int winH) {
    // E.g. in a 1920x1080 window, rectangle (0, 0, 1920, 1080) is covered and skips the clear
    // unless an effect shader is set; (0, 60, 1920, 960) leaves bands and is cleared. The clear
    // reaches the window because update bound it for drawing first.
    bool covered = rect.x <= 0 && rect.y <= 0 && rect.x + rect.w >= winW && rect.y + rect.h >= winH;
    if (covered && !effectShader) {
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

// Called only from update, after the quad is streamed and its attributes enabled. The time uniform
// is SDL's millisecond tick count; setShader with a handle also applies the handle's own uniforms.
// The screen buffer's colour texture goes on unit 0.
void Render::drawEffectPass() {
    setShader(effectShader);
    glUniform1i(effectShader->getUniform(SHADER_UNIFORM_TIME), static_cast<GLint>(SDL_GetTicks()));
    sendPresentationUniforms();
    bind(0, screenBuffer.getColorBuffer());
    glDrawArrays(GL_QUADS, 0, 4);
}

// Same quad over the pass or blit; blending, enabled by initGlew and each setFrameBuffer switch,
// lets the GUI buffer's alpha decide how much of the picture below shows.
void Render::drawGuiOverlay() {
    setShader(defaultImageShader);
    sendPresentationUniforms();
    bind(0, guiBuffer.getColorBuffer());
    glDrawArrays(GL_QUADS, 0, 4);
}

// Sets the current program's model matrix to identity and colour to white, replacing what the
// frame's last draw left; it reads states.back().shader, so it must follow setShader.
void Render::sendPresentationUniforms() {
    const Shader* shader = states.back().shader;
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    const float white[4] = { 1, 1, 1, 1 };
    glUniformMatrix4fv(shader->getUniform(SHADER_UNIFORM_MODEL_MATRIX), 1, GL_TRUE, identity);
    glUniform4fv(shader->getUniform(SHADER_UNIFORM_COLOR), 1, white);
}

// Only the base state's light survives the frame: e.g. a setLight after statePush, with no pop
// before update, is dropped.
void Render::resetStates() {
    bool lightEnabled = states.front().lightEnabled;
    LightInfo lightInfo = states.front().lightInfo;
    // clear keeps the capacity, so the reset allocates nothing.
    states.clear();
    states.push_back(State());
    if (lightEnabled) {
        states.back().lightEnabled = true;
        states.back().lightInfo = lightInfo;
    }
    // The fresh state then gets the default image shader, white, its target and the depth test
    // explicitly, each also re-issuing its GL state.
    unsetShader();
    unsetColor();
    // The GUI buffer is cleared first so that the screen buffer ends up bound, its colour cleared
    // at once and its depth owed to settleDepth.
    if (guiUsed) {
        setFrameBuffer(guiBuffer, true);
        guiUsed = false;
    }
    setFrameBuffer(screenBuffer, true);
    setDepthTest(true);
}

// ---------------------------------------------------------------------------
// Window and queries

void Render::getWindowSize(int& width, int& height) const {
    // 0 x 0 without a window, before init or after clear.
    width = 0;
    height = 0;
    if (window) {
        SDL_GetWindowSize(window, &width, &height);
    }
}

int Render::getWindowWidth() const {
    int width = 0;
    int height = 0;
    getWindowSize(width, height);
    return width;
}

int Render::getWindowHeight() const {
    int width = 0;
    int height = 0;
    getWindowSize(width, height);
    return height;
}

void Render::getFrameBufferSize(int& width, int& height) const {
    width = screenBuffer.getWidth();
    height = screenBuffer.getHeight();
}

int Render::getFrameBufferWidth() const {
    return screenBuffer.getWidth();
}

int Render::getFrameBufferHeight() const {
    return screenBuffer.getHeight();
}

// Asks GL on each call, so a current context is needed.
int Render::getMaxTextureSize() const {
    GLint value = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &value);
    return value;
}

// Null on an empty stack; otherwise the camera last set in the top state.
Camera* Render::getCurrentCamera() const {
    return states.empty() ? nullptr : states.back().camera;
}

// Only the window is resized: the frame buffers keep their size from init. When the mode is
// unchanged the switch is skipped and the result is true.
bool Render::setResolution(int width, int height, FullScreenMode mode) {
    LOG_INFO("Render.setResolution: Zmiana rozdzielczości na {}x{}px", width, height);
    SDL_SetWindowSize(window, width, height);
    return setFullscreen(mode);
}

bool Render::setFullscreen(FullScreenMode mode) {
    if (mode == fullScreenMode) {
        return true;
    }
    LOG_INFO("Render.setFullscreen: Przełączanie na {}", getFullScreenModeText(mode));
    if (SDL_SetWindowFullscreen(window, getFullScreenModeFlag(mode)) != 0) {
        LOG_FAIL("Render.setFullscreen: Nie udalo sie przelaczyc z/na pelny ekran");
        return false;
    }
    fullScreenMode = mode;
    return true;
}

// WINDOW goes to FULLSCREEN_WINDOW; either full-screen mode goes back to WINDOW, so toggling never
// reaches FULLSCREEN.
bool Render::toggleFullscreen() {
    if (fullScreenMode == WINDOW) {
        return setFullscreen(FULLSCREEN_WINDOW);
    }
    return setFullscreen(WINDOW);
}

// ---------------------------------------------------------------------------
// Render states

void Render::statePush() {
    // Copies the whole top state, pointers included; the stack must not be empty.
    states.push_back(states.back());
}

// The base state is never popped. Before the top is dropped, GL returns to the state below: camera
// block, depth test, target without clearing, and shader. setFrameBuffer and setShader compare
// against the top still in place, so a target or program the pushed state kept costs no GL switch.
void Render::statePop() {
    if (states.size() < 2) {
        return;
    }
    const State& below = states[states.size() - 2];
    uploadCamera(below.cameraInfo);
    setDepthTest(below.depthTest);
    if (below.frameBuffer) {
        setFrameBuffer(*below.frameBuffer, false);
    }
    setShader(below.shader);
    states.pop_back();
}

void Render::bind(uint32_t unit, uint32_t textureName) {
    textureBindings.bind(unit, textureName);
}

void Render::bind(uint32_t unit, const TexturePtr& texture) {
    if (texture) {
        bind(unit, texture->getTextureID());
    }
}

void Render::bind(const TexturePtr& texture) {
    bind(0, texture);
}

void Render::unbind(uint32_t textureName) {
    textureBindings.unbind(textureName);
}

void Render::unbind(const TexturePtr& texture) {
    if (texture) {
        unbind(texture->getTextureID());
    }
}

// Lays each matrix out column by column, the order GL reads without transposing: view[r][c] goes
// to index 4c + r, so view[1][3] lands at 13.
Render::CameraInfo Render::packCamera(const Engine::Math::TMatrix& view, const Engine::Math::TMatrix& projection) {
    CameraInfo info;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            info.view[4 * c + r] = view[r][c];
            info.projection[4 * c + r] = projection[r][c];
        }
    }
    return info;
}

// Replaces the whole buffer's contents and leaves matrixUbo bound as GL_UNIFORM_BUFFER; programs
// see it at binding point 0, attached in setShader.
void Render::uploadCamera(const CameraInfo& info) {
    glBindBuffer(GL_UNIFORM_BUFFER, matrixUbo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(CameraInfo), &info, GL_DYNAMIC_DRAW);
}

// The packed copy lets statePop re-upload without the camera; the stored pointer is what
// getCurrentCamera returns.
void Render::setCamera(Camera& camera) {
    State& top = states.back();
    top.cameraInfo = packCamera(camera.getView(), camera.getProjection());
    uploadCamera(top.cameraInfo);
    top.camera = &camera;
}

// Edits the packed view in place: f[0..2], f[4..6] and f[8..10] are its first three columns and
// f[12..14] its translation, which loses the rotated offset. E.g. with no rotation, offset (1, 0,
// 0) lowers f[12] by 1. Only the top state's copy changes, not the Camera, and a statePop restores
// the copy below.
void Render::moveCamera(const Engine::Math::Vector& offset) {
    float* f = states.back().cameraInfo.view;
    for (int i = 0; i < 3; ++i) {
        f[12 + i] -= offset.x * f[i] + offset.y * f[4 + i] + offset.z * f[8 + i];
    }
    uploadCamera(states.back().cameraInfo);
}

// GL is rebound, and the viewport reset to the whole target, only when the target changes; the
// clear happens either way.
void Render::setFrameBuffer(FrameBuffer& frameBuffer, bool clear) {
    State& top = states.back();
    if (top.frameBuffer != &frameBuffer) {
        top.frameBuffer = &frameBuffer;
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer.getFBO());
        glViewport(0, 0, frameBuffer.getWidth(), frameBuffer.getHeight());
        glEnable(GL_BLEND);
        // Alpha accumulates, so an overlay buffer keeps how much it covers.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (clear) {
        clearFrameBuffer(frameBuffer);
    }
}

// Most frames never test depth in the screen buffer (the game's 2D drawing
// turns the test off), so its depth is cleared only before a draw that tests it.
void Render::clearFrameBuffer(FrameBuffer& frameBuffer) {
    // Other targets clear colour and depth together; the GUI buffer has no depth attachment, so
    // there the depth bit has nothing to clear.
    if (&frameBuffer != &screenBuffer) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    screenDepthOwed = true;
}

// Called first by each draw. It clears only when depth is owed, the screen buffer is the target
// and the test is on; e.g. a frame of GUI drawing keeps the debt, and the first depth-tested
// normal draw pays it once.
void Render::settleDepth() {
    if (!screenDepthOwed) {
        return;
    }
    const State& top = states.back();
    if (top.frameBuffer != &screenBuffer || !top.depthTest) {
        return;
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    screenDepthOwed = false;
}

// Back to the screen buffer without clearing what was drawn there.
void Render::unsetFrameBuffer() {
    setFrameBuffer(screenBuffer, false);
}

// A program without the named block is left alone; otherwise its block is tied to the point and
// the buffer attached there, which also leaves the buffer bound as GL_UNIFORM_BUFFER.
void Render::bindBlock(const Shader* shader, const char* name, uint32_t point, uint32_t buffer) {
    GLuint index = shader->getUniformBlock(name);
    if (index == GL_INVALID_INDEX) {
        return;
    }
    glUniformBlockBinding(shader->getProgramID(), index, point);
    glBindBufferBase(GL_UNIFORM_BUFFER, point, buffer);
}

// A null shader keeps the current one, and reselecting the current one issues nothing, so blocks
// are attached only when the program changes; the light block only if the top state has light on
// at that moment.
void Render::setShader(const Shader* shader) {
    State& top = states.back();
    if (!shader || shader == top.shader) {
        return;
    }
    top.shader = shader;
    glUseProgram(shader->getProgramID());
    bindBlock(shader, SHADER_UNIFORM_PROJECTION_BLOCK, MATRIX_BINDING_POINT, matrixUbo);
    if (top.lightEnabled) {
        bindBlock(shader, SHADER_UNIFORM_LIGHT_BLOCK, LIGHT_BINDING_POINT, lightUbo);
    }
}

// The handle's own uniforms are set even when its program was already current.
void Render::setShader(const ShaderPtr& shader) {
    setShader(static_cast<const Shader*>(shader));
    shader.setUniforms();
}

void Render::unsetShader() {
    setShader(defaultImageShader);
}

// Stores the direction reversed, toward the light, with w 0: (0, -1, 0) becomes (0, 1, 0, 0). The
// whole block is re-uploaded on each call.
void Render::setLight(const Engine::Math::Vector& direction, const Engine::Math::Vector& color) {
    State& top = states.back();
    top.lightEnabled = true;
    top.lightInfo.direction[0] = -direction.x;
    top.lightInfo.direction[1] = -direction.y;
    top.lightInfo.direction[2] = -direction.z;
    top.lightInfo.direction[3] = 0.0f;
    toFloats(color, top.lightInfo.color);
    glBindBuffer(GL_UNIFORM_BUFFER, lightUbo);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(LightInfo), &top.lightInfo, GL_DYNAMIC_DRAW);
}

// Only the flag changes: lightUbo keeps its contents, and the flag decides only whether later
// program switches attach the light block.
void Render::unsetLight() {
    states.back().lightEnabled = false;
}

// GL follows the argument even with an empty stack; only the record needs a state.
void Render::setDepthTest(bool enabled) {
    if (!states.empty()) {
        states.back().depthTest = enabled;
    }
    if (enabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
}

// The same mode again does nothing. NORMAL returns to the screen buffer uncleared with depth on.
// GUI marks the frame for the overlay, switches to the member guiCamera, whose address stays
// valid, and targets the GUI buffer uncleared with depth off. Other values are only recorded.
void Render::setRenderMode(RenderMode mode) {
    State& top = states.back();
    if (mode == top.renderMode) {
        return;
    }
    top.renderMode = mode;
    if (mode == NORMAL) {
        unsetFrameBuffer();
        setDepthTest(true);
    } else if (mode == GUI) {
        guiUsed = true;
        setCamera(guiCamera);
        setFrameBuffer(guiBuffer, false);
        setDepthTest(false);
    }
}

// An empty handle is ignored; unsetShaderEffect goes back to the plain copy.
void Render::setShaderEffect(const ShaderPtr& shader) {
    if (shader) {
        effectShader = shader;
    }
}

void Render::unsetShaderEffect() {
    effectShader = ShaderPtr();
}

// Applied by the next sendModelUniforms; a statePop brings back the colour below along with its
// state.
void Render::setColor(const Engine::Math::Vector& color) {
    states.back().color = color;
}

void Render::unsetColor() {
    states.back().color = Engine::Math::Vector(1.0f, 1.0f, 1.0f, 1.0f);
}

// ---------------------------------------------------------------------------
// Draw calls

void Render::streamVertices(const Vertex* vertices, size_t count) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex)), vertices, GL_STREAM_DRAW);
}

// Goes to the program in the top state, so it must follow any setShader for the draw.
void Render::sendColor(const Engine::Math::Vector& color) {
    const Shader* shader = states.back().shader;
    float rgba[4];
    toFloats(color, rgba);
    glUniform4fv(shader->getUniform(SHADER_UNIFORM_COLOR), 1, rgba);
}

// rows holds model row by row and GL_TRUE makes GL read it that way, so the program's element (r,
// c) is model[r][c]. The top state's colour goes with it.
void Render::sendModelUniforms(const Engine::Math::Orientation& o) {
    const Shader* shader = states.back().shader;
    Engine::Math::TMatrix model = Engine::Math::MatrixTranspose(o.getMatrix());
    float rows[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[4 * r + c] = model[r][c];
        }
    }
    glUniformMatrix4fv(shader->getUniform(SHADER_UNIFORM_MODEL_MATRIX), 1, GL_TRUE, rows);
    sendColor(states.back().color);
}

// Pushes so the switch to the primitive shader is undone by statePop, after the depth debt is
// settled. Only positions are read, so the texture coordinates are filler; line width is set back
// to 1 after the draw.
void Render::drawLine(const Engine::Math::Vector& from, const Engine::Math::Vector& to,
                      const Engine::Math::Vector& color) {
    settleDepth();
    statePush();
    const Vertex line[2] = {
        Vertex(from.x, from.y, from.z, 0.0f, 0.0f),
        Vertex(to.x, to.y, to.z, 1.0f, 1.0f),
    };
    streamVertices(line, 2);
    enablePositionAttribute();
    setShader(defaultPrimitiveShader);
    sendColor(color);
    glDisable(GL_TEXTURE_2D);
    glDrawArrays(GL_LINES, 0, 2);
    glEnable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
    disableVertexAttribute(POSITION_ATTRIBUTE);
    statePop();
}

void Render::drawPolygon(const std::vector<Engine::Math::Vector>& points, const Engine::Math::Vector& outline,
                         const Engine::Math::Vector& fill, const Engine::Math::Vector& offset) {
    if (points.empty()) {
        return;
    }
    settleDepth();
    statePush();
    // The centre is the mean of the offset points, each term divided by n first: (0,0), (2,0),
    // (0,2) give (2/3, 2/3).
    float n = static_cast<float>(points.size());
    Engine::Math::Vector centre(0.0f, 0.0f, 0.0f, 0.0f);
    for (const Engine::Math::Vector& point : points) {
        centre = centre + (point + offset) / n;
    }
    // Index 0 holds the centre, 1..n the points, n+1 a copy of point 1. E.g. a triangle gives five
    // vertices: the strip draws 1..4, closing the outline in three edges, and the fan draws 0..4,
    // three triangles about the centre. The member vector keeps its capacity between calls.
    polygonVertices.clear();
    polygonVertices.push_back(Vertex(centre.x, centre.y, centre.z, 0.0f, 0.0f));
    for (const Engine::Math::Vector& point : points) {
        Engine::Math::Vector p = point + offset;
        polygonVertices.push_back(Vertex(p.x, p.y, p.z, 0.0f, 0.0f));
    }
    polygonVertices.push_back(polygonVertices[1]);
    streamVertices(polygonVertices.data(), polygonVertices.size());
    enablePositionAttribute();
    setShader(defaultPrimitiveShader);
    glDisable(GL_TEXTURE_2D);
    GLsizei count = static_cast<GLsizei>(points.size());
    // Outline first, then the fill over the same vertices; each colour goes to the primitive
    // shader just before its draw.
    sendColor(outline);
    glDrawArrays(GL_LINE_STRIP, 1, count + 1);
    sendColor(fill);
    glDrawArrays(GL_TRIANGLE_FAN, 0, count + 2);
    glEnable(GL_TEXTURE_2D);
    disableVertexAttribute(POSITION_ATTRIBUTE);
    statePop();
}

void Render::draw(const Engine::Math::Orientation& o, const VertexBuffer& buffer) {
    draw(o, buffer, 0, buffer.getSize());
}

// Draws the half-open range [first, last): first 4 and last 10 draw six vertices from 4. Empty or
// past-the-end ranges draw nothing. The top state's program draws; no shader is chosen here.
void Render::draw(const Engine::Math::Orientation& o, const VertexBuffer& buffer, uint32_t first, uint32_t last) {
    // Drawing from buffer 0 would read client memory at address 0.
    if (buffer.getVBO() == 0 || first >= last || last > buffer.getSize()) {
        return;
    }
    settleDepth();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getVBO());
    buffer.bind();
    sendModelUniforms(o);
    GLenum primitive = buffer.drawAsTriangles() ? GL_TRIANGLES : GL_QUADS;
    glDrawArrays(primitive, static_cast<GLint>(first), static_cast<GLsizei>(last - first));
    buffer.unbind();
}

// A target made without a colour texture has nothing to show.
void Render::draw(const Engine::Math::Orientation& o, const FrameBuffer& frameBuffer) {
    if (frameBuffer.getColorBuffer() == 0) {
        return;
    }
    float w = static_cast<float>(frameBuffer.getWidth());
    float h = static_cast<float>(frameBuffer.getHeight());
    // A frame buffer's rows start at the bottom: the quad's top edge takes
    // the texture's last row, so the picture is the right way up.
    const Vertex quad[4] = {
        Vertex(0.0f, 0.0f, 0.0f, 0.0f, 1.0f),
        Vertex(w, 0.0f, 0.0f, 1.0f, 1.0f),
        Vertex(w, -h, 0.0f, 1.0f, 0.0f),
        Vertex(0.0f, -h, 0.0f, 0.0f, 0.0f),
    };
    drawTexturedQuad(o, quad, frameBuffer.getColorBuffer());
}

// Pushes so the model's shader lasts only for this draw; without one the top state's program
// draws. Vertices are drawn as triangles, whatever the buffer says.
void Render::draw(const Engine::Math::Orientation& o, const Model& model) {
    const VertexBuffer& buffer = model.getVBO();
    if (buffer.getVBO() == 0 || buffer.getSize() == 0) {
        return;
    }
    settleDepth();
    statePush();
    if (model.getShader()) {
        setShader(model.getShader());
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer.getVBO());
    buffer.bind();
    sendModelUniforms(o);
    const Shader* shader = states.back().shader;
    // The material buffer is attached only when the program declares the block.
    GLuint index = shader->getUniformBlock(SHADER_UNIFORM_MATERIAL_BLOCK);
    if (index != GL_INVALID_INDEX) {
        glUniformBlockBinding(shader->getProgramID(), index, MATERIAL_BINDING_POINT);
        glBindBufferBase(GL_UNIFORM_BUFFER, MATERIAL_BINDING_POINT, model.getUBO());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(buffer.getSize()));
    buffer.unbind();
    statePop();
}

void Render::draw(const Engine::Math::Orientation& o, const Texture& texture) {
    draw(o, texture, 0.0f, 0.0f, static_cast<float>(texture.getW()), static_cast<float>(texture.getH()));
}

// Texture coordinates are the pixel rectangle over the texture size: a 256x128 texture with x 64,
// y 32, w 64, h 32 gives u 0.25 to 0.5 and v 0.25 to 0.5. The quad is w by h in the orientation's
// units.
void Render::draw(const Engine::Math::Orientation& o, const Texture& texture, float x, float y, float w, float h) {
    if (texture.getTextureID() == 0) {
        return;
    }
    float tw = static_cast<float>(texture.getW());
    float th = static_cast<float>(texture.getH());
    // The quad hangs down from the origin; the rectangle's first texel row
    // lies along its top edge.
    const Vertex quad[4] = {
        Vertex(0.0f, 0.0f, 0.0f, x / tw, y / th),
        Vertex(w, 0.0f, 0.0f, (x + w) / tw, y / th),
        Vertex(w, -h, 0.0f, (x + w) / tw, (y + h) / th),
        Vertex(0.0f, -h, 0.0f, x / tw, (y + h) / th),
    };
    drawTexturedQuad(o, quad, texture.getTextureID());
}

void Render::draw(const Engine::Math::Orientation& o, const TexturePtr& texture) {
    if (texture) {
        draw(o, *texture);
    }
}

void Render::draw(const Engine::Math::Orientation& o, const TexturePtr& texture, float x, float y, float w,
                  float h) {
    if (texture) {
        draw(o, *texture, x, y, w, h);
    }
}

// Draws the image's rectangle of its texture at its own size; an empty image or one without a
// texture draws nothing.
void Render::draw(const Engine::Math::Orientation& o, const Engine::Graphics::ImagePtr& image) {
    if (!image || !image->getTexture()) {
        return;
    }
    draw(o, image->getTexture(), static_cast<float>(image->getX()), static_cast<float>(image->getY()),
         static_cast<float>(image->getW()), static_cast<float>(image->getH()));
}

// Draws the current frame's four vertices, from its index, out of the sprite's own buffer with the
// frame image's texture on unit 0. No state is pushed, so the chosen shader stays current after
// the draw.
void Render::draw(const Engine::Math::Orientation& o, const Engine::Graphics::SpritePtr& sprite) {
    const Engine::Graphics::Sprite::Frame* frame = sprite ? sprite.getCurrentFrame() : nullptr;
    // A sprite that was never uploaded has no buffer to draw from.
    if (!frame || !frame->getImage() || !frame->getImage()->getTexture() || sprite->getVertexBuffer().getVBO() == 0) {
        return;
    }
    settleDepth();
    if (sprite.getShader()) {
        setShader(sprite.getShader());
    } else {
        setShader(defaultImageShader);
    }
    bind(0, frame->getImage()->getTexture()->getTextureID());
    glBindBuffer(GL_ARRAY_BUFFER, sprite->getVertexBuffer().getVBO());
    enableTexturedAttributes();
    sendModelUniforms(o);
    glDrawArrays(GL_QUADS, static_cast<GLint>(frame->getVBOIndex()), 4);
    disableTexturedAttributes();
}

// Streams into the shared vbo and draws with the top state's program; the texture goes on unit 0.
void Render::drawTexturedQuad(const Engine::Math::Orientation& o, const Vertex* vertices, uint32_t textureName) {
    settleDepth();
    bind(0, textureName);
    streamVertices(vertices, 4);
    enableTexturedAttributes();
    sendModelUniforms(o);
    glDrawArrays(GL_QUADS, 0, 4);
    disableTexturedAttributes();
}

} // namespace Render
} // namespace Engine
