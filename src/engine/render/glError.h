#pragma once
// The readable text of an OpenGL error code for log lines.

#include <GL/glew.h>

namespace Engine {
namespace Render {

// GLU's text for the code, or "(null)" for a code GLU does not know; the text is static.
const char* glErrorText(GLenum error);

} // namespace Render
} // namespace Engine
