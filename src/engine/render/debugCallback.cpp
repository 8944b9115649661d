/*
 * Sends GL debug messages to the engine log, graded by severity.
 */
#include "engine/render/debugCallback.h"

#include "engine/debug/Log.h"

#include <GL/glew.h>

namespace Engine {
namespace Render {

// Gives a short label for a debug source; an unknown value gives an empty label.
const char* getDebugSourceName(unsigned source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API:
        return "api";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
        return "window";
    case GL_DEBUG_SOURCE_SHADER_COMPILER:
        return "shader";
    case GL_DEBUG_SOURCE_THIRD_PARTY:
        return "3rd party";
    case GL_DEBUG_SOURCE_APPLICATION:
        return "app";
    case GL_DEBUG_SOURCE_OTHER:
        return "other";
    default:
        return "";
    }
}

void debugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                   const char* message, const void* userParam) {
    (void)type;
    (void)id;
    (void)length;
    (void)userParam;
    // Notifications are dropped; high is logged as a failure, medium as a warning, and any other
    // level as info.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) {
        return;
    }
    const char* name = getDebugSourceName(source);
    // The type, id, length and user pointer are ignored; the message goes through safeText before
    // it is formatted.
    const char* text = Engine::Debug::safeText(message);
    if (severity == GL_DEBUG_SEVERITY_HIGH) {
        LOG_FAIL("OpenGL.debugCallback: {}: {}", name, text);
    } else if (severity == GL_DEBUG_SEVERITY_MEDIUM) {
        LOG_WARN("OpenGL.debugCallback: {}: {}", name, text);
    } else {
        LOG_INFO("OpenGL.debugCallback: {}: {}", name, text);
    }
}

} // namespace Render
} // namespace Engine
