#pragma once
// Valid sound files of every kind the mixer reads, made at test time: WAV,
// AIFF and the module formats by hand, the compressed ones through libsndfile.

#include "support/TestSupport.h"

#include <cstdint>
#include <string>

struct Mix_Chunk;

namespace SoundFiles {

using TestSupport::be16;
using TestSupport::be32;
using TestSupport::le16;
using TestSupport::le32;

// WAV of `frames` frames of a quiet square wave, in the given WAVE format tag
// (1 PCM, 3 float, 6 A-law, 7 mu-law) and bits per sample.
std::string wav(uint32_t frames, uint32_t rate = 44100, uint16_t channels = 1, uint16_t bits = 16,
                uint16_t tag = 1);
// The same WAV as a program writing to a pipe leaves it: both size fields hold
// the placeholder, as no program can go back to fill them in.
std::string pipedWav(uint32_t frames, uint32_t placeholder);
// Writes a WAV of PCM silence whose data is a hole in a sparse file: long
// sounds without the disk or the time to write them.
void sparseWav(const std::string& path, uint32_t frames, uint32_t rate = 44100, uint16_t channels = 2,
               uint16_t bits = 16);

// A VOC of 16-bit mono silence in blocks of at most 8 MB, as a block's
// length has 24 bits.
std::string voc16(uint32_t frames, uint32_t rate);
// The same of the 16-bit mono samples `pcm`, with its end block.
std::string vocOf(const std::string& pcm, uint32_t rate);

// A four-channel ProTracker module of one sample playing at the start of each
// of `patterns` patterns of 7.68 s (64 rows at speed 6, 125 BPM).
std::string mod(int patterns);
// A one-pattern ProTracker module whose last row jumps back to the first:
// it plays for ever.
std::string loopingMod();
// A FastTracker 2 module of one instrument over `patterns` patterns of 7.68 s.
std::string xm(int patterns);

// A Standard MIDI File of one note held for `ticks` (96 to a half second),
// at the default tempo.
std::string midi(uint32_t ticks);

// Writes `seconds` of a sine (or of noise, which no codec compresses) through
// libsndfile in its format code (major format | subtype); false when the
// library cannot write it.
bool writeWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds,
                      bool noise = false);
// Writes `seconds` of a sine as FLAC in Ogg through libFLAC; false when it cannot.
bool writeOggFlac(const std::string& path, uint32_t rate, int channels, double seconds);
// The same with a title, an artist, an album, a copyright and a comment in
// the format's own tags (Vorbis comments, ID3).
bool writeTaggedWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds);
// Writes `seconds` of silence through libsndfile; false when it cannot.
bool writeSilenceWithSndfile(const std::string& path, int format, uint32_t rate, int channels, double seconds);
// Sets a FLAC file's total sample count to 0, as an encoder writing to a pipe
// leaves it; false when the file is no FLAC.
bool clearFlacLength(const std::string& path);
// Sets the granule position of an Ogg file's last page, its length in
// samples, to `granule`, with the page's checksum made anew; false when the
// file is no Ogg.
bool setLastOggGranule(const std::string& path, uint64_t granule);
// The Ogg Vorbis or Opus file with its comment header holding one comment of
// `commentBytes` bytes in place of its own, its pages numbered anew and
// checksummed; empty when it is neither.
std::string withOneComment(const std::string& ogg, size_t commentBytes);
// The Ogg file multiplexed with another stream, as tools put a Skeleton
// track first: that stream's first page ahead of the file's, and one of its
// pages between the file's first two; empty when it is no Ogg.
std::string behindAnotherStream(const std::string& ogg);
// The second Ogg file chained after the first, its pages given another
// serial number where both have the same; empty when either is no Ogg.
std::string chainedOgg(const std::string& first, const std::string& second);
// The Ogg file with 27 bytes that read as a page header written inside its
// last page's data, ending before that page, whose checksum is made anew.
std::string withForgedLastPage(const std::string& ogg);
// The Ogg file with a page whose checksum holds, of 27 bytes and no
// segments, put at the end of its last packet with 13 bytes after it: inside
// the last page's body, ending before that page. The decoder reads no part of
// a packet past what it needs, so the file decodes as before; empty when it
// is no Ogg.
std::string withPageInLastPacket(const std::string& ogg);
// The FLAC file with a comment of no bytes after its comments; empty when it
// has no comment block.
std::string withEmptyFlacComment(const std::string& flac);
// Puts zeros after an Ogg file's first page and a sparse hole before its
// last one; false when the file is no Ogg.
bool damageOgg(const std::string& path, size_t zerosAfterFirstPage, uint64_t holeBeforeLastPage);
// Puts empty padding blocks after a FLAC file's stream info and a sparse hole
// after its end; false when the file is no FLAC.
bool padFlac(const std::string& path, size_t paddingBlocks, uint64_t holeAfter);
// Writes MPEG layer III at a constant bit rate: compression 0 the highest the
// encoder allows at that rate, 1 the lowest.
bool writeConstantMp3(const std::string& path, uint32_t rate, double seconds, double compression);
// The bytes of an MP3 file after its ID3 tag: its frames.
std::string mpegFrames(const std::string& path);
// MP3 frames behind an ID3v2.3 tag of a title, an artist, an album and a
// copyright, each in another of its text encodings.
std::string withId3v2Tag(const std::string& frames);
// Removes the Xing or Info frame from an MP3 file; false when it has none.
bool stripXingFrame(const std::string& path);

// ID3v2 text encodings, as the byte that starts a text frame's content.
enum Id3Encoding : uint8_t { LATIN1 = 0, UTF16 = 1, UTF8 = 3 };
// One ID3v2 text frame of the tag version `major` (2, 3 or 4): its id
// ("TIT2", or "TT2" in version 2), no flags, the encoding byte and the text
// in that encoding (UTF-16 with a byte order mark), its size as the version
// writes it.
std::string id3TextFrame(uint8_t major, const std::string& id, Id3Encoding encoding, const std::string& text);
// An ID3v2 tag of the version `major` around `body` (frames, and an extended
// header where the flags say so), with `padding` zeros after it, a footer
// where the flags say so, and the body unsynchronised as a whole, as version
// 3 does it, where they say so.
std::string id3Tag(uint8_t major, uint8_t flags, const std::string& body, size_t padding = 0);

// Loads the sample as the player does, with no read bound of its own; null
// with the reason as SDL's error. The caller frees it.
Mix_Chunk* loadOnce(const std::string& path);

} // namespace SoundFiles
