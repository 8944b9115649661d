/*
 * Gives the tests scoped helpers and measurements: a temporary folder, a working-folder switch and
 * a log capture, each undone by its destructor without throwing. It also supplies timers,
 * per-thread kernel I/O counts, peak memory, makers of hostile files and byte encoders. The I/O
 * counts come from /proc/thread-self/io. threadIo folds its own read into the count it returns,
 * and ioSince leaves its own read out, so their difference covers only what ran between them.
 */
#include "support/TestSupport.h"

#include "engine/debug/Log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so the array then holds the name of the folder it
    // made.
    char pattern[] = "/tmp/vexmora-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    // A name may carry subfolders, as "a/b.txt", and those are created first.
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
    // The error_code form cannot throw from the destructor; a failure is reported as a test
    // failure instead.
    std::filesystem::current_path(previous, failed);
    if (failed)
        ADD_FAILURE() << "cannot go back to " << previous << ": " << failed.message();
}

LogCapture::LogCapture(bool colors) {
    file = tmpfile();
    Engine::Debug::Log::getInstance().setOutput(file, colors);
}

LogCapture::~LogCapture() {
    // Output goes back to stdout before the file closes, so the log is never left writing to a
    // closed stream.
    Engine::Debug::Log::getInstance().setOutput(stdout, false);
    fclose(file);
}

std::string LogCapture::text() {
    fflush(file);
    // After the flush, the position sits at the end of everything written, which gives the size.
    long end = ftell(file);
    std::string out(static_cast<size_t>(end), '\0');
    rewind(file);
    size_t got = fread(&out[0], 1, out.size(), file);
    out.resize(got);
    // Moves back to the end so later log lines append. C also requires a positioning call between
    // reading and writing on one stream.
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
    // Searching again from at + 1 counts overlaps, so "aa" is found 3 times in "aaaa".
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

double bestSeconds(const std::function<void()>& call) {
    // Starts above any real run, so the smallest of the three runs is what is kept.
    double best = 1e9;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, secondsOf(call));
    return best;
}

namespace {

// The calling thread's counts as the kernel had them before this read, and the
// bytes of the read itself.
IoCount readThreadIo(uint64_t& ownBytes) {
    // One read of a few hundred bytes, with no buffer of a stream's own that
    // would read ahead.
    char text[512];
    const int fd = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open /proc/thread-self/io");
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0)
        throw std::runtime_error("cannot read /proc/thread-self/io");
    text[got] = '\0';
    // The size of the text just read; callers add it wherever this read must itself be counted.
    ownBytes = static_cast<uint64_t>(got);
    IoCount count;
    const struct {
        const char* key;
        uint64_t* value;
    } fields[] = {{"rchar: ", &count.bytesRead},
                  {"wchar: ", &count.bytesWritten},
                  {"syscr: ", &count.readCalls},
                  {"syscw: ", &count.writeCalls}};
    for (const auto& field : fields) {
        const char* at = std::strstr(text, field.key);
        if (!at)
            throw std::runtime_error(std::string("no ") + field.key + "in /proc/thread-self/io");
        *field.value = std::strtoull(at + std::strlen(field.key), nullptr, 10);
    }
    return count;
}

} // namespace

IoCount threadIo() {
    // With its own read, so that what comes after it is counted alone.
    uint64_t ownBytes = 0;
    IoCount count = readThreadIo(ownBytes);
    // The count was taken before this read, so its own bytes and one call are added. That puts
    // this read inside what a later ioSince treats as already done.
    count.bytesRead += ownBytes;
    count.readCalls += 1;
    return count;
}

std::ostream& operator<<(std::ostream& out, const IoCount& count) {
    return out << "read " << count.bytesRead << " B in " << count.readCalls << " calls, wrote " << count.bytesWritten
               << " B in " << count.writeCalls << " calls";
}

IoCount ioSince(const IoCount& before) {
    uint64_t ownBytes = 0;
    // after is taken before its own read, so that read falls outside the difference. Example:
    // before is 500 bytes in 2 calls, including its 400-byte read; the call reads 100 bytes in 1
    // call; after then sees 600 in 3, and done is 100 bytes in 1 call.
    const IoCount after = readThreadIo(ownBytes);
    IoCount done;
    done.bytesRead = after.bytesRead - before.bytesRead;
    done.bytesWritten = after.bytesWritten - before.bytesWritten;
    done.readCalls = after.readCalls - before.readCalls;
    done.writeCalls = after.writeCalls - before.writeCalls;
    return done;
}

IoCount ioOf(const std::function<void()>& call) {
    const IoCount before = threadIo();
    call();
    return ioSince(before);
}

long peakMiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB, rounded down.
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
    // 64 << 30 bytes is 64 GiB. Growing an empty file this way writes no data, so the file stays
    // sparse where the file system allows it.
    std::filesystem::resize_file(path, 64ull << 30);
}

} // namespace

const std::vector<HostileFile>& hostileFiles() {
    // Built once, on the first call, and shared by every caller after that.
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

std::string lettersAndDigits(const std::string& text) {
    std::string name;
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace TestSupport
