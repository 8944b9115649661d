#include "engine/sound/vocLoad.h"

#include "engine/sound/streamBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Engine {
namespace Sound {

namespace {

// No VOC a program writes has this many blocks; the loader reallocates its
// whole buffer at each.
constexpr int MAX_VOC_WALK_BLOCKS = 1000000;
constexpr uint32_t BAD_RATE = UINT32_MAX;

enum BlockType : uint8_t {
    TERMINATOR = 0,
    DATA = 1,
    CONTINUED = 2,
    SILENCE = 3,
    MARKER = 4,
    LOOP = 6,
    LOOP_END = 7,
    EXTENDED = 8,
    DATA_16 = 9,
};

// The loader's state as it walks the file, its fields named as its own.
struct VocWalk {
    SDL_RWops* stream;
    Sint64 end;
    Sint64 at = 0;
    uint32_t rest = 0; // bytes of sound left in the block
    bool silent = false;
    uint32_t rate = BAD_RATE;
    bool extended = false;
    uint32_t wordSize = 0;
    int blocks = 0;
    // Where the loader would fault or the walk gives up, which also ends it.
    VocFault fault = VocFault::None;
};

bool readField(VocWalk& walk, void* bytes, size_t size) {
    if (!readAt(walk.stream, walk.at, bytes, size))
        return false;
    walk.at += static_cast<Sint64>(size);
    return true;
}

// Skips bytes as the loader does, one at a time: false past the end.
bool skipField(VocWalk& walk, Sint64 size) {
    if (walk.end - walk.at < size)
        return false;
    walk.at += size;
    return true;
}

bool takeRate(VocWalk& walk, uint32_t rate) {
    if (rate == 0 || (walk.rate != BAD_RATE && rate != walk.rate))
        return false;
    walk.rate = rate;
    return true;
}

// One block whose sound the loader reads next, as its voc_get_block: false
// where it fails. At the end of the file or at the terminator it leaves
// `rest` at 0 and succeeds.
bool nextBlock(VocWalk& walk) {
    walk.silent = false;
    while (walk.rest == 0) {
        if (++walk.blocks > MAX_VOC_WALK_BLOCKS) {
            walk.fault = VocFault::TooManyBlocks;
            return false;
        }
        uint8_t head[4];
        if (!readField(walk, head, 1) || head[0] == TERMINATOR || !readField(walk, head + 1, 3))
            return true;
        const uint32_t length = static_cast<uint32_t>(head[1] | head[2] << 8 | head[3] << 16);
        uint8_t fields[12];
        switch (head[0]) {
        case DATA:
            if (!readField(walk, fields, 1) || (!walk.extended && !takeRate(walk, fields[0])) ||
                !readField(walk, fields + 1, 1) || fields[1] != 0)
                return false;
            walk.extended = false;
            walk.rest = length - 2;
            walk.wordSize = 1;
            return true;
        case DATA_16:
            if (!readField(walk, fields, 4) || !takeRate(walk, readLE32(fields)) || !readField(walk, fields + 4, 1) ||
                (fields[4] != 8 && fields[4] != 16) || !readField(walk, fields + 5, 7))
                return false;
            walk.wordSize = fields[4] / 8;
            walk.rest = length - 12;
            return true;
        case CONTINUED:
            walk.rest = length;
            return true;
        case SILENCE: {
            if (!readField(walk, fields, 3) || fields[2] == 0)
                return false;
            uint16_t period = static_cast<uint16_t>(fields[0] | fields[1] << 8);
            if (walk.rate != BAD_RATE && fields[2] != walk.rate) {
                // The loader divides by 256 less the rate, in unsigned 32 bits.
                const uint32_t divisor = 256u - walk.rate;
                if (divisor == 0) {
                    walk.fault = VocFault::SilenceAfterRate256;
                    return false;
                }
                period = static_cast<uint16_t>(static_cast<uint32_t>(period * (256 - fields[2])) / divisor);
            } else {
                walk.rate = fields[2];
            }
            walk.rest = period;
            walk.silent = true;
            return true;
        }
        case LOOP:
        case LOOP_END:
            if (!skipField(walk, length))
                return false;
            break;
        case EXTENDED:
            walk.extended = true;
            if (!readField(walk, fields, 2) || !takeRate(walk, static_cast<uint32_t>(fields[0] | fields[1] << 8)) ||
                !readField(walk, fields + 2, 2) || fields[2] != 0)
                return false;
            break;
        case MARKER:
            if (!readField(walk, fields, 2))
                return false;
            [[fallthrough]];
        default:
            if (!skipField(walk, length))
                return false;
        }
    }
    return true;
}

} // namespace

VocFault findVocFault(SDL_RWops* stream) {
    uint8_t header[22];
    VocWalk walk{stream, SDL_RWsize(stream)};
    if (!readAt(stream, 0, header, sizeof header) || std::memcmp(header, "Creative Voice File\x1A", 20) != 0)
        return VocFault::None;
    walk.at = header[20] | header[21] << 8;
    if (!nextBlock(walk) || walk.rate == BAD_RATE || walk.wordSize == 0 || walk.rest == 0)
        return walk.fault; // refused before it reads any sound, or a fault
    uint64_t length = walk.rest;
    for (;;) {
        // The loader's voc_read: with no sound left it takes in the next
        // block itself, whose sound its caller has made no room for.
        if (walk.rest == 0) {
            if (!nextBlock(walk) || walk.rest == 0)
                return walk.fault;
            return VocFault::SoundAfterEnd;
        }
        uint32_t done = walk.rest;
        if (walk.silent) {
            walk.rest = 0;
        } else {
            const uint32_t read = static_cast<uint32_t>(std::min<Sint64>(walk.rest, std::max<Sint64>(0, walk.end - walk.at)));
            walk.at += read;
            walk.rest -= read;
            done = walk.wordSize == 2 ? read >> 1 : read;
        }
        if (done == 0)
            return VocFault::None;
        // Its caller takes in the next block and makes room for its sound.
        if (!nextBlock(walk))
            return walk.fault;
        length += walk.rest;
        if (length > UINT32_MAX)
            return VocFault::LengthWraps;
    }
}

} // namespace Sound
} // namespace Engine
