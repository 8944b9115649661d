// Reads arbitrary bytes as an INI file, writes the section back and reads it
// again: the second read must give the same pairs as the first.

#include "engine/utils/Ini.h"
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

using Engine::Utils::Ini;

namespace {

std::map<std::string, std::string> pairs(Ini& ini) {
    std::map<std::string, std::string> out;
    std::string key;
    std::string value;
    for (bool more = ini.getFirst(key, value); more; more = ini.getNext(key, value))
        out[key] = value;
    return out;
}

// Keys that the format itself cannot carry: a line starting with ";" is a
// comment and one starting with "[" a section header.
bool writable(const std::map<std::string, std::string>& values) {
    for (const auto& entry : values)
        if (!entry.first.empty() && (entry.first[0] == ';' || entry.first[0] == '['))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string in = Fuzz::scratchFile("ini-in") + ".ini";
    static const std::string out = Fuzz::scratchFile("ini-out") + ".ini";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    Ini ini;
    if (!ini.open(in, "section"))
        return 0;
    std::map<std::string, std::string> first = pairs(ini);
    if (!writable(first) || !ini.save(out, "section"))
        return 0;
    Ini again;
    if (!again.open(out, "section") || pairs(again) != first)
        abort();
    return 0;
}
