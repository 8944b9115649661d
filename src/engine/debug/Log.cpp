/*
 * Formats each message with fmt, prints it under a mutex as one line of time stamp, call site,
 * level tag and text, then hands it to every listener. Level colours are stored as Windows console
 * attributes and turned into ANSI sequences only when the output is a terminal. Once a fixed time
 * stamp is set, it replaces the local clock.
 */
#include "engine/debug/Log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <unistd.h>

namespace Engine {
namespace Debug {

namespace {
// The call site is padded to at least 53 characters, so the message text lines up across lines.
const char* const LOG_HEADER_FORMAT = "[%s][%-53s] ";
// LEVELS, TAGS and the colour attributes share one index. A level missing from LEVELS, such as two
// bits at once, gets the tag INFO and no colour. LEVEL_7 also prints as INFO, but in its own
// colour.
const uint32_t LEVELS[7] = { Log::DBG, Log::PERF, Log::INFO, Log::WARN, Log::FAIL, Log::OK, Log::LEVEL_7 };
const char* const TAGS[7] = { "DBG ", "PERF", "INFO", "WARN", "FAIL", "OK  ", "INFO" };
}

Log& Log::getInstance() {
    static Log instance;
    return instance;
}

Log::Log() {
    init();
}

Log::~Log() {
    if (!listeners.empty())
        printf("> Log.listeners: %llu\n", static_cast<unsigned long long>(listeners.size()));
}

void Log::init() {
    // Each pair is foreground, then background. DBG gets 3 * 16 + 11 = 59, which ansiColor turns
    // into \x1b[96;46m.
    setTypeColor(DBG, 11, 3);
    setTypeColor(PERF, 11, 0);
    setTypeColor(INFO, 15, 0);
    setTypeColor(WARN, 14, 0);
    setTypeColor(FAIL, 12, 0);
    setTypeColor(OK, 10, 0);
    setTypeColor(LEVEL_7, 7, 0);
    // colors starts true, so start-up always tests standard output for a terminal.
    setColors(colors);
    listeners.reserve(8);
}

// Colours only on a terminal; a file or a pipe gets plain lines, announced once.
void Log::setColors(bool wanted) {
    colors = false;
    if (!wanted)
        return;
    // errno is read straight after isatty, so the reported code is the one that call set.
    if (!isatty(fileno(console))) {
        int error = errno;
        fprintf(console, LOG_HEADER_FORMAT, timeStamp().c_str(), LOG_WHERE);
        fprintf(console, "WARN: Could not acquire console info, error code: %lu\n", static_cast<unsigned long>(error));
        return;
    }
    colors = true;
}

void Log::setOutput(FILE* out, bool useColors) {
    // Unlike setColors, this takes the flag as given and does no terminal test.
    console = out;
    colors = useColors;
}

void Log::setFixedTime(const char* timeStamp) {
    // Null and empty both mean the live clock, because timeStamp treats an empty stamp as unset.
    fixedTime = timeStamp ? timeStamp : "";
}

int Log::levelIndex(uint32_t level) const {
    for (int i = 0; i < 7; ++i)
        if (LEVELS[i] == level)
            return i;
    return -1;
}

void Log::setTypeColor(uint32_t level, Color foreground, Color background) {
    int index = levelIndex(level);
    if (index >= 0)
        attributes[index] = static_cast<uint8_t>(background * 16 + foreground);
}

void Log::applyColor(uint32_t level) {
    int index = levelIndex(level);
    if (!colors || index < 0)
        return;
    fputs(ansiColor(attributes[index]).c_str(), console);
}

void Log::restoreDefaultColor() {
    if (colors)
        fputs("\x1b[0m", console);
}

const char* Log::getTag(uint32_t level) {
    for (int i = 0; i < 7; ++i)
        if (LEVELS[i] == level)
            return TAGS[i];
    return "INFO";
}

// Windows keeps blue in bit 0 and red in bit 2; ANSI has them the other way round.
std::string Log::ansiColor(uint8_t attribute) {
    auto ansi = [](int windowsColor, int base) {
        // Swaps bits 0 and 2 and keeps bit 1; bit 3 moves the code into the bright range. Example:
        // 11 = 8 + 2 + 1 gives rgb 6, so the code is 30 + 60 + 6 = 96.
        int rgb = ((windowsColor & 1) << 2) | (windowsColor & 2) | ((windowsColor & 4) >> 2);
        return (windowsColor & 8 ? base + 60 : base) + rgb;
    };
    return fmt::format("\x1b[{};{}m", ansi(attribute & 15, 30), ansi(attribute >> 4, 40));
}

std::string Log::formatTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    return fmt::format("{:4d}-{:02d}-{:02d} {:2d}:{:02d}:{:02d}.{:03d}", year, month, day, hour, minute, second, millisecond);
}

std::string Log::currentTimeStamp() {
    auto now = std::chrono::system_clock::now();
    // Only the milliseconds come from the epoch count; the seconds of the same instant come from
    // to_time_t.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    return formatTimeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<int>(ms));
}

std::string Log::timeStamp() const {
    return fixedTime.empty() ? currentTimeStamp() : fixedTime;
}

void Log::vwrite(Level level, const char* where, const char* format, fmt::format_args args) {
    // A message without any level bit is dropped.
    if (level == 0)
        return;
    const char* safeWhere = safeText(where);
    const char* safeFormat = safeText(format);
    Message message;
    message.level = level;
    message.where = safeWhere;
    std::replace(message.where.begin(), message.where.end(), '\\', '/');
    message.time = timeStamp();
    // A bad format or argument makes vformat throw. The line is then printed at once with an
    // underscored time stamp and no colour, and it reaches no listener.
    try {
        message.text = fmt::vformat(safeFormat, args);
    } catch (const std::exception& e) {
        fprintf(console, "[____-__-__ __:__:__.___][%-53s] FMT : %s (Format: %s)\n", safeWhere, e.what(), safeFormat);
        return;
    }

    // The lock keeps one message's header, colour, text and reset together when threads log at the
    // same time.
    lock();
    fprintf(console, LOG_HEADER_FORMAT, message.time.c_str(), message.where.c_str());
    applyColor(level);
    fprintf(console, "%s: %s\n", getTag(level), message.text.c_str());
    restoreDefaultColor();
    fflush(console);
    unlock();

    // A listener that logs from pushMessage still gets its line printed, but that message is not
    // passed back to the listeners, which stops the recursion.
    if (inListeners)
        return;
    inListeners = true;
    for (LogListener* listener : listeners)
        listener->pushMessage(message);
    inListeners = false;
}

void Log::addListener(LogListener* listener) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void Log::removeListener(const LogListener* listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void Log::lock() {
    mutex.lock();
}

void Log::unlock() {
    mutex.unlock();
}

} // namespace Debug
} // namespace Engine
