#pragma once
// The renderer: one object per process that owns the window, its GL context,
// the shared GPU buffers, the two off-screen frame buffers, the default
// shaders and the stack of render states that every draw works on.

#include "engine/graphics/BitmapPtr.h"
#include "engine/math/Orientation.h"
#include "engine/math/TMatrix.h"
#include "engine/math/TVector.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/FullScreenMode.h"
#include "engine/render/RenderMode.h"
#include "engine/render/ShaderPtr.h"
#include "engine/render/TextureBindings.h"
#include "engine/render/Vertex.h"

#include <SDL2/SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

constexpr const char* RENDER_DEFAULT_SHADER_IMAGE = "data/shader/default_image.glsl";
constexpr const char* RENDER_DEFAULT_SHADER_PRIMITIVE = "data/shader/default_primitive.glsl";

namespace Graphics {
class ImagePtr;
class SpritePtr;
} // namespace Graphics

namespace Render {

struct DrawRect;
class Model;
class Shader;
class Texture;
class TexturePtr;
class VertexBuffer;

class Render {
public:
    // The byte image of the block "Uniforms": view then projection, each
    // stored column after column.
    struct CameraInfo {
        float view[16] = {};
        float projection[16] = {};
    };

    // The byte image of the block "Light": the negated direction (w 0), then
    // the colour.
    struct LightInfo {
        float direction[4] = {};
        float color[4] = {};
    };

    // One level of the render-state stack, copied whole by a push.
    struct State {
        CameraInfo cameraInfo;
        FrameBuffer* frameBuffer = nullptr;
        const Shader* shader = nullptr;
        Camera* camera = nullptr;
        Engine::Math::Vector color = Engine::Math::Vector(1.0f, 1.0f, 1.0f, 1.0f);
        bool lightEnabled = false;
        LightInfo lightInfo;
        RenderMode renderMode = NORMAL;
        // Recorded so that a pop puts back what the level below asked for;
        // otherwise a pop re-enables depth testing and later 2D quads at the
        // same depth cut holes into each other.
        bool depthTest = true;
    };

    // Creates the renderer on the first call; the object is never deleted.
    static Render* getInstance();

    Render();
    ~Render();
    // One window, context and set of GL objects: a copy would release them twice.
    Render(const Render&) = delete;
    Render& operator=(const Render&) = delete;

    // Opens the window and the context and prepares everything the draws
    // share; true also when already initialised, false after a FAIL line.
    bool init(int width, int height, const std::string& title, const std::string& iconPath, FullScreenMode mode);
    // Presents the frame and resets the render state for the next one.
    void update();
    // Releases everything init made; safe to call more than once.
    void clear();

    void getWindowSize(int& width, int& height) const;
    int getWindowWidth() const;
    int getWindowHeight() const;
    void getFrameBufferSize(int& width, int& height) const;
    int getFrameBufferWidth() const;
    int getFrameBufferHeight() const;
    int getMaxTextureSize() const;
    // The camera set last in the top state; null when none since the reset.
    Camera* getCurrentCamera() const;
    SDL_Window* getWindow() const { return window; }
    SDL_GLContext getContext() const { return context; }
    FullScreenMode getFullScreenMode() const { return fullScreenMode; }

    bool setResolution(int width, int height, FullScreenMode mode);
    bool setFullscreen(FullScreenMode mode);
    bool toggleFullscreen();

    // The render-state stack.
    void statePush();
    void statePop();

    // Binds the texture on the unit through the per-unit cache; a unit beyond
    // the cache (none exists before init) is refused.
    void bind(uint32_t unit, uint32_t textureName);
    void bind(uint32_t unit, const TexturePtr& texture);
    void bind(const TexturePtr& texture);
    // Forgets the texture on every unit; called before the texture is deleted
    // so that a new texture given the same name is bound again.
    void unbind(uint32_t textureName);
    void unbind(const TexturePtr& texture);

    // The caller keeps the camera alive while it is the current camera.
    void setCamera(Camera& camera);
    void moveCamera(const Engine::Math::Vector& offset);
    void setFrameBuffer(FrameBuffer& frameBuffer, bool clear);
    void unsetFrameBuffer();
    void setShader(const Shader* shader);
    void setShader(const ShaderPtr& shader);
    void unsetShader();
    void setLight(const Engine::Math::Vector& direction, const Engine::Math::Vector& color);
    void unsetLight();
    void setDepthTest(bool enabled);
    void setRenderMode(RenderMode mode);
    void setShaderEffect(const ShaderPtr& shader);
    void unsetShaderEffect();
    void setColor(const Engine::Math::Vector& color);
    void unsetColor();

    // Draw calls; lines and polygons are in world coordinates, the others
    // hang down from the placement's origin.
    void drawLine(const Engine::Math::Vector& from, const Engine::Math::Vector& to, const Engine::Math::Vector& color);
    void drawPolygon(const std::vector<Engine::Math::Vector>& points, const Engine::Math::Vector& outline,
                     const Engine::Math::Vector& fill, const Engine::Math::Vector& offset);
    void draw(const Engine::Math::Orientation& o, const VertexBuffer& buffer);
    // Vertices first to last - 1; last may equal the buffer's size.
    void draw(const Engine::Math::Orientation& o, const VertexBuffer& buffer, uint32_t first, uint32_t last);
    void draw(const Engine::Math::Orientation& o, const FrameBuffer& frameBuffer);
    void draw(const Engine::Math::Orientation& o, const Model& model);
    void draw(const Engine::Math::Orientation& o, const Texture& texture);
    void draw(const Engine::Math::Orientation& o, const Texture& texture, float x, float y, float w, float h);
    void draw(const Engine::Math::Orientation& o, const TexturePtr& texture);
    void draw(const Engine::Math::Orientation& o, const TexturePtr& texture, float x, float y, float w, float h);
    void draw(const Engine::Math::Orientation& o, const Engine::Graphics::ImagePtr& image);
    void draw(const Engine::Math::Orientation& o, const Engine::Graphics::SpritePtr& sprite);

    // The camera block's byte image of a camera's two matrices.
    static CameraInfo packCamera(const Engine::Math::TMatrix& view, const Engine::Math::TMatrix& projection);

    // Read-only views for callers that inspect the frame (tests, tools).
    const FrameBuffer& getScreenBuffer() const { return screenBuffer; }
    const FrameBuffer& getGuiBuffer() const { return guiBuffer; }
    const State& getState() const { return states.back(); }
    size_t getStateCount() const { return states.size(); }
    const ShaderPtr& getDefaultImageShader() const { return defaultImageShader; }
    const ShaderPtr& getDefaultPrimitiveShader() const { return defaultPrimitiveShader; }

private:
    static Render* instance;

    bool createWindow(int width, int height, const std::string& title, FullScreenMode mode);
    bool createContext();
    bool initGlew();
    bool initBuffers();
    bool initTargets(int width, int height);
    bool loadDefaultShaders();
    void logDevices() const;
    void logGlInfo();
    void setInitialGlState();
    void pushFirstState();
    void showLoadingImage();
    void logGlError() const;

    void clearWindow(const DrawRect& rect, int winW, int winH);
    void drawEffectPass();
    void blitScreenBuffer(int fbW, int fbH, int winW, int winH);
    void drawGuiOverlay();
    void sendPresentationUniforms();
    void resetStates();
    void clearFrameBuffer(FrameBuffer& frameBuffer);
    // Clears the screen buffer's depth when it is still owed and the next draw tests it.
    void settleDepth();
    void uploadCamera(const CameraInfo& info);
    void sendModelUniforms(const Engine::Math::Orientation& o);
    void sendColor(const Engine::Math::Vector& color);
    void streamVertices(const Vertex* vertices, size_t count);
    void drawTexturedQuad(const Engine::Math::Orientation& o, const Vertex* vertices, uint32_t textureName);
    void bindBlock(const Shader* shader, const char* name, uint32_t point, uint32_t buffer);

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    FullScreenMode fullScreenMode = WINDOW;
    Engine::Graphics::BitmapPtr icon;
    uint32_t vbo = 0;
    uint32_t matrixUbo = 0;
    uint32_t lightUbo = 0;
    FrameBuffer screenBuffer;
    FrameBuffer guiBuffer;
    ShaderPtr defaultImageShader;
    ShaderPtr defaultPrimitiveShader;
    Camera guiCamera;
    bool guiUsed = false;
    ShaderPtr effectShader;
    // Sized by init to the context's texture units, emptied by clear.
    TextureBindings& textureBindings = TextureBindings::getInstance();
    std::vector<State> states;
    // The screen buffer was cleared but for its depth, which no draw has tested since.
    bool screenDepthOwed = false;
    // Reused by drawPolygon so that a draw allocates nothing once warm.
    std::vector<Vertex> polygonVertices;
};

// The renderer, as Render::getInstance returns it.
Render* getInstance();

} // namespace Render
} // namespace Engine
