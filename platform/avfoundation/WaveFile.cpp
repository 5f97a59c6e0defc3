/*
 * Writes and reads the WAV container for integer PCM. header produces the fixed 44-byte layout the
 * recorder writes first and later patches in place. read walks the RIFF chunks after the 12-byte
 * preamble, takes the format from a "fmt " chunk, and returns at the first "data" chunk with where
 * its samples lie. Failures become audio-domain errors with the file-type or invalid-file code, or
 * the unsupported-format code for non-PCM tags.
 */
#include "avfoundation/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace av {

namespace {

constexpr uint16_t kPCMFormatTag = 1;
// A format tag that defers to a sub-format GUID; its first two bytes name the real format.
constexpr uint16_t kExtensibleFormatTag = 0xFFFE;

// Both writers put the least significant byte first, as RIFF requires.
void putLE16(ns::Data& data, uint32_t value)
{
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    data.append(bytes, 2);
}

void putLE32(ns::Data& data, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                        uint8_t(value >> 24)};
    data.append(bytes, 4);
}

uint32_t readLE16(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

uint32_t readLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

ns::Error waveError(int64_t code, const std::string& description)
{
    return ns::Error::withDescription(kAudioErrorDomain, code, description);
}

} // namespace

// For 8000 Hz mono 16-bit, blockAlign is 2 and the byte rate is 16000, the values the tests find
// at offsets 32 and 28. The rate is truncated to an integer, which make keeps exact by refusing
// fractional rates.
ns::Data WaveFile::header(const WaveFormat& format, uint32_t dataLength)
{
    ns::Data data;
    auto rate = uint32_t(format.sampleRate);
    auto blockAlign = uint32_t(format.bytesPerFrame());
    data.append("RIFF");
    putLE32(data, kHeaderLength - 8 + dataLength);
    data.append("WAVEfmt ");
    // The plain PCM format body is 16 bytes long.
    putLE32(data, 16);
    putLE16(data, kPCMFormatTag);
    putLE16(data, uint32_t(format.channels));
    putLE32(data, rate);
    putLE32(data, rate * blockAlign);
    putLE16(data, blockAlign);
    putLE16(data, uint32_t(format.bitsPerSample));
    data.append("data");
    putLE32(data, dataLength);
    return data;
}

// Counts whole frames only. For example, 51201 bytes at 2 bytes a frame is 25600 frames, which at
// 8000 Hz is 3.2 s. An unset format gives 0 instead of dividing by zero.
double WaveFile::Contents::duration() const
{
    int frameBytes = format.bytesPerFrame();
    if (frameBytes <= 0 || format.sampleRate <= 0)
        return 0;
    return double(dataLength / size_t(frameBytes)) / format.sampleRate;
}

std::optional<WaveFile::Contents> WaveFile::read(const ns::Data& bytes,
                                                 std::optional<ns::Error>* error)
{
    auto fail = [&](int64_t code, const std::string& reason) -> std::optional<Contents> {
        if (error)
            *error = waveError(code, reason);
        return std::nullopt;
    };
    const uint8_t* p = bytes.bytes();
    size_t length = bytes.length();
    // The preamble is "RIFF", a 4-byte length, then "WAVE"; the RIFF length itself is not checked.
    if (length < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
        return fail(kAudioErrorUnsupportedFileType, "the audio data is not a WAV file");
    std::optional<WaveFormat> format;
    size_t at = 12;
    // Each chunk starts with an 8-byte id and length. Walking stops when fewer than 8 bytes
    // remain.
    while (at + 8 <= length) {
        uint32_t chunkLength = readLE32(p + at + 4);
        size_t body = at + 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0) {
            if (chunkLength < 16 || body + 16 > length)
                return fail(kAudioErrorInvalidFile, "the WAV file's format chunk is cut short");
            uint32_t tag = readLE16(p + body);
            // The real tag is read only when the extensible body is long enough and present.
            // Otherwise the tag stays 0xFFFE and is refused as not PCM.
            if (tag == kExtensibleFormatTag && chunkLength >= 40 && body + 26 <= length)
                tag = readLE16(p + body + 24);
            // Reads channels at +2, the rate at +4 and the bits per sample at +14 of the format
            // body.
            WaveFormat read{double(readLE32(p + body + 4)), int(readLE16(p + body + 2)),
                            int(readLE16(p + body + 14))};
            if (tag != kPCMFormatTag)
                return fail(kAudioErrorUnsupportedFormat, "the WAV file holds format " +
                                                              std::to_string(tag) +
                                                              ", not integer PCM");
            if (read.channels < 1 || read.sampleRate <= 0 || read.bitsPerSample % 8 != 0 ||
                read.bitsPerSample < 8 || read.bitsPerSample > 32)
                return fail(kAudioErrorInvalidFile, "the WAV file's format chunk is invalid");
            // A later format chunk replaces an earlier one.
            format = read;
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            if (!format)
                return fail(kAudioErrorInvalidFile, "the WAV file has samples before its format");
            Contents contents;
            contents.format = *format;
            contents.dataOffset = body;
            // A data length larger than the bytes present is cut to what is there.
            contents.dataLength = std::min<size_t>(chunkLength, length - body);
            return contents;
        }
        // Chunks are padded to an even length.
        at = body + chunkLength + (chunkLength & 1);
    }
    // Reached when the chunks run out before any "data" chunk.
    return fail(kAudioErrorInvalidFile, "the WAV file has no samples chunk");
}

} // namespace av
