#include "engine/sound/flacFrames.h"

#include <FLAC/stream_decoder.h>

namespace Engine {
namespace Sound {

namespace {

// Frames the mixer's converter may still hold back: a FLAC block at most, twice.
constexpr uint64_t HELD_BACK_FRAMES = 2 * 65536;

struct FrameWalk {
    SDL_RWops* stream;
    uint64_t maxOutputFrames;
    uint32_t outputRate;
    unsigned channelsRead = 0; // of each frame, as the mixer's loader reads them
    uint64_t maxFrames = UINT64_MAX;
    uint64_t frames = 0;
    bool fewer = false;
};

FLAC__StreamDecoderReadStatus readFile(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    FrameWalk* walk = static_cast<FrameWalk*>(data);
    *bytes = *bytes > 0 ? SDL_RWread(walk->stream, buffer, 1, *bytes) : 0;
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

void readStreamInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    // The loader drops the centre of three channels.
    const unsigned channels = metadata->data.stream_info.channels;
    FrameWalk* walk = static_cast<FrameWalk*>(data);
    walk->channelsRead = channels == 3 ? 2 : channels;
    // The loader converts to the output rate as it decodes: it holds at least
    // one output frame for each `ratio` frames of the file. Of no rate it
    // converts nothing and decodes to the end, as the walk does.
    const uint32_t rate = metadata->data.stream_info.sample_rate;
    if (rate == 0 || walk->outputRate == 0)
        return;
    const uint64_t ratio = (rate + walk->outputRate - 1) / walk->outputRate;
    walk->maxFrames = (walk->maxOutputFrames + 1) * ratio + HELD_BACK_FRAMES;
}

FLAC__StreamDecoderWriteStatus checkFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                          void* data) {
    FrameWalk* walk = static_cast<FrameWalk*>(data);
    if (frame->header.channels < walk->channelsRead) {
        walk->fewer = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // Past what the loader may hold it is stopped: it never reaches the frames after.
    walk->frames += frame->header.blocksize;
    return walk->frames > walk->maxFrames ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                          : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// The loader goes on past a frame libFLAC reports as damaged; so does the walk.
void ignoreError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

} // namespace

bool hasFrameOfFewerChannels(SDL_RWops* stream, uint64_t maxOutputFrames, uint32_t outputRate) {
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) != 0)
        return false;
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder)
        return false;
    FrameWalk walk{stream, maxOutputFrames, outputRate};
    // Read on from the start without seeking: the frames in order, as the loader decodes them.
    if (FLAC__stream_decoder_init_stream(decoder, readFile, nullptr, nullptr, nullptr, nullptr, checkFrame,
                                         readStreamInfo, ignoreError, &walk) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_delete(decoder);
    return walk.fewer;
}

} // namespace Sound
} // namespace Engine
