#pragma once
// A logging routine with the signature of an OpenGL debug-message callback;
// nothing registers it, it is there for debugging sessions.

namespace Engine {
namespace Render {

// The source's short name in the log line; empty for an unknown source.
const char* getDebugSourceName(unsigned source);

// Writes one log line per message, by severity: FAIL high, WARN medium,
// INFO otherwise; notifications are dropped.
void debugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                   const char* message, const void* userParam);

} // namespace Render
} // namespace Engine
