#include "engine/render/glError.h"

#include <gtest/gtest.h>

#include <string>

// GLU knows its texts without a context, so no window is needed.
TEST(GlErrorTest, TextForEveryCodeIncludingUnknownOnes) {
    struct Case {
        const char* name;
        GLenum error;
        const char* expected;
    };
    const Case cases[] = {
        {"no error", GL_NO_ERROR, "no error"},
        {"known error", GL_INVALID_ENUM, "invalid enumerant"},
        {"out of memory", GL_OUT_OF_MEMORY, "out of memory"},
        // GLU gives a null text here, which the log could not format.
        {"unknown code", 0x1234, "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* text = Engine::Render::glErrorText(c.error);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
    }
}
