/*
 * Checks the engine's singleton log byte for byte: time stamps, the layout of each written line,
 * the fallback line for a format error, listeners called from a write, ANSI colours and messages
 * with no level bit. Output is read back through LogCapture. FixedTimeCapture pins the stamp so
 * whole lines can be compared. Recorder stores each message's text and can write to the log from
 * inside its own callback.
 */
#include "engine/debug/Log.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using Engine::Debug::Log;

namespace {

// Members are built before the constructor body runs and destroyed after the destructor body, so
// capture is live for both setFixedTime calls and sees every write made between them.
struct FixedTimeCapture {
    TestSupport::LogCapture capture;
    FixedTimeCapture() { Log::getInstance().setFixedTime("2022-10-03  9:05:03.007"); }
    ~FixedTimeCapture() { Log::getInstance().setFixedTime(""); }
};

class Recorder : public Log::LogListener {
public:
    // With echo set, this writes to the log while the log is calling it; the registration test
    // shows the echoed line is printed but not passed back to this recorder.
    void pushMessage(const Log::Message& message) override {
        messages.push_back(message.text);
        if (echo)
            Log::getInstance().write(Log::INFO, "x.cpp:1", "echo {}", message.text);
    }
    std::vector<std::string> messages;
    bool echo = false;
};

} // namespace

TEST(LogTest, TimeStampPadsEveryFieldButTheHour) {
    // The hour is padded with a space and the other fields with zeros: hour 9 gives a space and 9,
    // minute 5 gives 05, 7 ms gives 007. Each stamp is therefore 23 characters, which the size
    // check on the current stamp relies on.
    EXPECT_EQ(Log::formatTimeStamp(2022, 10, 3, 9, 5, 3, 7), "2022-10-03  9:05:03.007");
    EXPECT_EQ(Log::formatTimeStamp(2022, 10, 3, 21, 1, 57, 123), "2022-10-03 21:01:57.123");
    EXPECT_EQ(Log::currentTimeStamp().size(), 23u);
}

TEST(LogTest, LinesAreWrittenByteForByte) {
    struct Case {
        const char* name;
        uint32_t level;
        const char* where;
        std::string expected;
    };
    const std::string loc60(60, 'a');
    // The location is padded to 53 characters: "src/engine/x.cpp:12" has 19 and gets 34 spaces,
    // "a:1" gets 50, and one of 60 is printed whole. Backslashes turn into slashes, and level 5,
    // with two bits set, is tagged INFO.
    const Case cases[] = {
        { "warn with backslashes", Log::WARN, "src\\engine\\x.cpp:12",
          "[2022-10-03  9:05:03.007][src/engine/x.cpp:12" + std::string(53 - 19, ' ') + "] WARN: 5\n" },
        { "long location printed whole", Log::OK, loc60.c_str(), "[2022-10-03  9:05:03.007][" + loc60 + "] OK  : 5\n" },
        { "two bits print INFO", 5, "a:1", "[2022-10-03  9:05:03.007][a:1" + std::string(50, ' ') + "] INFO: 5\n" },
        { "debug tag", Log::DBG, "a:1", "[2022-10-03  9:05:03.007][a:1" + std::string(50, ' ') + "] DBG : 5\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixedTimeCapture fixed;
        Log::getInstance().write(c.level, c.where, "{}", 5);
        EXPECT_EQ(fixed.capture.text(), c.expected);
    }
}

TEST(LogTest, PercentSignsAndNullTextAreSafe) {
    FixedTimeCapture fixed;
    const char* nothing = nullptr;
    // A null const char* prints as (null), an unsigned char string as its text, and the lone
    // percent sign as it stands.
    Log::getInstance().write(Log::INFO, "a:1", "100% {} {}", nothing, reinterpret_cast<const unsigned char*>("gl"));
    EXPECT_NE(fixed.capture.text().find("INFO: 100% (null) gl\n"), std::string::npos);
}

TEST(LogTest, FormatErrorPrintsFallbackLineOnly) {
    FixedTimeCapture fixed;
    Recorder recorder;
    Log::getInstance().addListener(&recorder);
    Log::getInstance().write(Log::INFO, "src\\a.cpp:1", "{}");
    Log::getInstance().removeListener(&recorder);
    std::string text = fixed.capture.text();
    // The fallback line has an underscore stamp instead of the fixed one, keeps the location's
    // backslashes, is tagged FMT and ends with the format string; no listener hears it.
    EXPECT_EQ(text.rfind("[____-__-__ __:__:__.___][src\\a.cpp:1", 0), 0u) << text;
    EXPECT_NE(text.find("] FMT : "), std::string::npos);
    EXPECT_NE(text.find("(Format: {})\n"), std::string::npos);
    EXPECT_TRUE(recorder.messages.empty());
}

TEST(LogTest, ListenersRegisterOnceAndDoNotHearThemselves) {
    FixedTimeCapture fixed;
    Recorder recorder;
    recorder.echo = true;
    Log::getInstance().addListener(&recorder);
    Log::getInstance().addListener(&recorder);
    Log::getInstance().write(Log::INFO, "a:1", "hello");
    Log::getInstance().removeListener(&recorder);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], "hello");
    EXPECT_NE(fixed.capture.text().find("INFO: echo hello\n"), std::string::npos);
}

TEST(LogTest, ColoursOnlyWhenAsked) {
    // Windows yellow (14: red + green + intensity) on black is bright yellow on black.
    EXPECT_EQ(Log::ansiColor(0x0E), "\x1b[93;40m");
    // Light cyan (11) on dark cyan (3).
    EXPECT_EQ(Log::ansiColor(0x3B), "\x1b[96;46m");
    // Light red (12) on black.
    EXPECT_EQ(Log::ansiColor(0x0C), "\x1b[91;40m");
    struct Case {
        const char* name;
        bool colors;
        bool coloured;
    };
    const Case cases[] = {
        { "asked for colours", true, true },
        { "plain output", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // LogCapture's argument alone decides whether escape codes appear in the captured text.
        TestSupport::LogCapture capture(c.colors);
        Log::getInstance().write(Log::WARN, "a:1", "text");
        EXPECT_EQ(capture.text().find("\x1b[") != std::string::npos, c.coloured) << capture.text();
    }
}

TEST(LogTest, ColouredLineWrapsTagAndText) {
    TestSupport::LogCapture capture(true);
    Log::getInstance().setFixedTime("T");
    Log::getInstance().write(Log::FAIL, "a:1", "bad");
    Log::getInstance().setFixedTime("");
    // The colour starts at the tag, after the location, and the reset code comes after the
    // newline.
    EXPECT_EQ(capture.text(), "[T][a:1" + std::string(50, ' ') + "] \x1b[91;40mFAIL: bad\n\x1b[0m");
}

TEST(LogTest, MessageWithoutALevelBitIsDropped) {
    TestSupport::LogCapture capture;
    Recorder recorder;
    Log::getInstance().addListener(&recorder);
    Log::getInstance().write(0u, "a:1", "nothing");
    Log::getInstance().removeListener(&recorder);
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(recorder.messages.empty());
}
