#pragma once
// The one process-wide logger: one line per message on standard output, the
// level tag coloured on a terminal, every printed message handed to listeners.

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The call site's location as "path:line"; the build strips the source root.
#define LOG_STR2(x) #x
#define LOG_STR(x) LOG_STR2(x)
#define LOG_WHERE (__FILE__ ":" LOG_STR(__LINE__))

#define LOG_DBG(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::DBG, LOG_WHERE, __VA_ARGS__)
#define LOG_PERF(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::PERF, LOG_WHERE, __VA_ARGS__)
#define LOG_INFO(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::INFO, LOG_WHERE, __VA_ARGS__)
#define LOG_WARN(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::WARN, LOG_WHERE, __VA_ARGS__)
#define LOG_FAIL(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::FAIL, LOG_WHERE, __VA_ARGS__)
#define LOG_OK(...) ::Engine::Debug::Log::getInstance().write(::Engine::Debug::Log::OK, LOG_WHERE, __VA_ARGS__)

namespace Engine {
namespace Debug {

// Null-safe text for log arguments: fmt throws on a null C string.
inline const char* safeText(const char* text) { return text ? text : "(null)"; }
inline const char* safeText(const unsigned char* text) { return text ? reinterpret_cast<const char*>(text) : "(null)"; }

class Log {
public:
    enum Level : uint32_t {
        DBG = 0x1,
        PERF = 0x2,
        INFO = 0x4,
        WARN = 0x100,
        FAIL = 0x200,
        OK = 0x10000,
        LEVEL_7 = 0x100000,
    };

    // Windows console colour number, 0 to 15 (blue in bit 0, red in bit 2).
    typedef uint8_t Color;

    struct Message {
        Level level = INFO;
        int indent = 0;
        std::string time;
        std::string where;
        std::string text;
    };

    class LogListener {
    public:
        virtual ~LogListener() {}
        virtual void pushMessage(const Message& message) = 0;
    };

    static Log& getInstance();

    // Formats with "{}" placeholders; never throws for a bad format or argument.
    template <typename... Args>
    void write(Level level, const char* where, const char* format, const Args&... args) {
        vwrite(level, where, format, fmt::make_format_args(toLoggable(args)...));
    }
    template <typename... Args>
    void write(uint32_t level, const char* where, const char* format, const Args&... args) {
        write(static_cast<Level>(level), where, format, args...);
    }

    void vwrite(Level level, const char* where, const char* format, fmt::format_args args);

    void addListener(LogListener* listener);
    void removeListener(const LogListener* listener);

    void lock();
    void unlock();

    // Where the lines go and where time comes from; tests redirect both.
    void setOutput(FILE* out, bool colors);
    void setFixedTime(const char* timeStamp);

    // "YYYY-MM-DD hh:mm:ss.mmm" with the hour right-aligned in two characters.
    static std::string formatTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond);
    static std::string currentTimeStamp();
    static const char* getTag(uint32_t level);
    // The ANSI sequence for a Windows console attribute (background * 16 + foreground).
    static std::string ansiColor(uint8_t attribute);

    ~Log();

private:
    Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void init();
    void setColors(bool colors);
    void setTypeColor(uint32_t level, Color foreground, Color background);
    void applyColor(uint32_t level);
    void restoreDefaultColor();
    int levelIndex(uint32_t level) const;
    std::string timeStamp() const;

    // Text pointers print as text (null-safe), unsigned 8-bit values as numbers.
    template <typename T>
    static const T& toLoggable(const T& value) { return value; }
    static const char* toLoggable(const char* value) { return safeText(value); }
    static const char* toLoggable(char* value) { return safeText(value); }
    static const char* toLoggable(const unsigned char* value) { return safeText(value); }
    static const char* toLoggable(unsigned char* value) { return safeText(value); }
    static unsigned toLoggable(const uint8_t& value) { return value; }

    bool colors = true;
    std::mutex mutex;
    FILE* console = stdout;
    uint8_t attributes[7] = {};
    bool inListeners = false;
    std::vector<LogListener*> listeners;
    std::string fixedTime;
};

} // namespace Debug
} // namespace Engine
