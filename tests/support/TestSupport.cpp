#include "support/TestSupport.h"

#include "engine/debug/Log.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir() {
    char pattern[] = "/tmp/vexmora-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
}

const char* runDir() {
    return VEXMORA_RUN_DIR;
}

WorkingDir::WorkingDir(const std::string& path) : previous(std::filesystem::current_path().string()) {
    std::filesystem::current_path(path);
}

WorkingDir::~WorkingDir() {
    std::error_code failed;
    std::filesystem::current_path(previous, failed);
    if (failed)
        ADD_FAILURE() << "cannot go back to " << previous << ": " << failed.message();
}

LogCapture::LogCapture(bool colors) {
    file = tmpfile();
    Engine::Debug::Log::getInstance().setOutput(file, colors);
}

LogCapture::~LogCapture() {
    Engine::Debug::Log::getInstance().setOutput(stdout, false);
    fclose(file);
}

std::string LogCapture::text() {
    fflush(file);
    long end = ftell(file);
    std::string out(static_cast<size_t>(end), '\0');
    rewind(file);
    size_t got = fread(&out[0], 1, out.size(), file);
    out.resize(got);
    fseek(file, 0, SEEK_END);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

size_t occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double secondsOf(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return secondsSince(start);
}

double cpuSecondsOf(const std::function<void()>& call) {
    auto now = [] {
        timespec t {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double start = now();
    call();
    return now() - start;
}

double bestSeconds(const std::function<void()>& call) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, secondsOf(call));
    return best;
}

long peakMiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

namespace {

void makeFolder(const std::string& path) {
    std::filesystem::create_directory(path);
}

void makeFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed: " + path);
}

void linkZero(const std::string& path) {
    std::filesystem::create_symlink("/dev/zero", path);
}

void linkUrandom(const std::string& path) {
    std::filesystem::create_symlink("/dev/urandom", path);
}

void makeSparse(const std::string& path) {
    { std::ofstream create(path, std::ios::binary); }
    std::filesystem::resize_file(path, 64ull << 30);
}

} // namespace

const std::vector<HostileFile>& hostileFiles() {
    static const std::vector<HostileFile> kinds = {
        {"folder", makeFolder},
        {"FIFO", makeFifo},
        {"link to /dev/zero", linkZero},
        {"link to /dev/urandom", linkUrandom},
        {"64 GB sparse file", makeSparse},
    };
    return kinds;
}

namespace {

std::string bytesOf(uint32_t value, int count, bool bigEndian) {
    std::string out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[bigEndian ? count - 1 - i : i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

std::string le16(uint32_t value) {
    return bytesOf(value, 2, false);
}

std::string le32(uint32_t value) {
    return bytesOf(value, 4, false);
}

std::string be16(uint32_t value) {
    return bytesOf(value, 2, true);
}

std::string be32(uint32_t value) {
    return bytesOf(value, 4, true);
}

} // namespace TestSupport
