/*
 * Looks up GLU's readable text for an OpenGL error code and passes it through Debug::safeText.
 */
#include "engine/render/glError.h"

#include "engine/debug/Log.h"

#include <GL/glu.h>

namespace Engine {
namespace Render {

const char* glErrorText(GLenum error) { return Debug::safeText(gluErrorString(error)); }

} // namespace Render
} // namespace Engine
