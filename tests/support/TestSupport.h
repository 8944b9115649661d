#pragma once
// Helpers shared by the tests: temporary and working folders and a capture of
// the log's output.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace TestSupport {

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    void write(const std::string& name, const std::string& content) const;

private:
    std::string dir;
};

// The build's run folder, where every test starts: its data/ is the game's
// data, and files the tests write there stay in the build.
const char* runDir();

// Makes the folder the process's working folder while it lives, then goes back
// to the folder it was in; throws when the folder cannot be entered.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& path);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::string previous;
};

// Captures every log line written while it lives, uncoloured unless asked.
class LogCapture {
public:
    explicit LogCapture(bool colors = false);
    ~LogCapture();
    // Everything written so far.
    std::string text();
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }

private:
    FILE* file = nullptr;
};

std::string readFile(const std::string& path);

// What a hostile user can leave where a data file is expected: a folder, a FIFO
// with no writer, links to endless devices, and a 64 GB sparse file.
struct HostileFile {
    const char* name;
    void (*make)(const std::string& path);
};
// Every kind, for table tests; each make replaces nothing and throws when it fails.
const std::vector<HostileFile>& hostileFiles();

// How many times the needle starts in the text, overlaps included.
size_t occurrences(const std::string& text, const std::string& needle);

// Steady-clock seconds from the start to now.
double secondsSince(std::chrono::steady_clock::time_point start);

// Seconds the call takes once. Times only ever compare two sizes of work in
// one run: a busy machine stretches every absolute time.
double secondsOf(const std::function<void()>& call);

// Seconds the call takes at best of three: the run least disturbed by the machine.
double bestSeconds(const std::function<void()>& call);

// What the calling thread asked of the kernel's files: the bytes that its
// reads and writes moved (through read, pread, copy_file_range and the like),
// and how many such calls it made. Other threads (the audio thread's) do not
// count, and neither does a file read through a mapping.
struct IoCount {
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    uint64_t readCalls = 0;
    uint64_t writeCalls = 0;
};

// "read 12 B in 1 calls, wrote 0 B in 0 calls", for the failure messages.
std::ostream& operator<<(std::ostream& out, const IoCount& count);

// The calling thread's counts so far.
IoCount threadIo();

// What the calling thread did since the earlier count.
IoCount ioSince(const IoCount& before);

// What the call did, counted as above: the work a reader did however busy the
// machine is. A call that blocks for ever (a FIFO's open) hangs the test until
// its runner's timeout, which names it.
IoCount ioOf(const std::function<void()>& call);

// The process's peak resident memory so far, in MiB; the growth of it across a
// call bounds what the call held at once.
long peakMiB();

// An unsigned number's low two or four bytes, little- or big-endian, for the
// binary files the tests build.
std::string le16(uint32_t value);
std::string le32(uint32_t value);
std::string be16(uint32_t value);
std::string be32(uint32_t value);

// A name made of the text's letters and digits, every other character '_'
// (GoogleTest takes no other in a case's name).
std::string lettersAndDigits(const std::string& text);

// A parameterised case's name, from its parameter's `name`: for
// INSTANTIATE_TEST_SUITE_P.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return lettersAndDigits(info.param.name);
    }
};

} // namespace TestSupport
