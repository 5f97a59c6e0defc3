#pragma once

// The file side of the chat's voice messages: WAV recordings (linear PCM, 8000 Hz) turned into
// single-channel AMR-NB files (RFC 4867 storage format, "#!AMR\n" then the coded frames) at
// 12.2 kbit/s, and AMR files turned back into one-channel 16-bit WAV files for playing. The
// speech coding is opencore-amr's; these functions own the framing and the sample layouts. Each
// conversion streams one 20 ms frame at a time through fixed buffers and keeps no state between
// calls, so conversions may run on any thread, side by side. VoiceConverter is the chat's entry.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace voicefile {

/// Samples in one speech frame: 20 ms at 8000 Hz.
inline constexpr int kSpeechFrameSamples = 160;
/// The largest coded frame accepted, header byte included (mode 7, 12.2 kbit/s).
inline constexpr int kMaxCodedFrameBytes = 32;
/// The size of the WAV header that writeWavHeader writes.
inline constexpr int kWavHeaderBytes = 48;
/// The magic that opens an AMR file.
inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr int kAmrMagicBytes = 6;

using SpeechFrame = std::array<int16_t, kSpeechFrameSamples>;
using CodedFrame = std::array<uint8_t, kMaxCodedFrameBytes>;

/// The bit rate of AMR-NB modes 0 to 7, in bits per second.
inline constexpr std::array<int, 8> amrModeBitRates{4750, 5150, 5900,  6700,
                                                    7400, 7950, 10200, 12200};

/// The size in bytes, header byte included, of a coded frame of `mode` (0 to 7).
int amrFrameSize(int mode);

/// Moves a WAV stream past its RIFF header, its first (format) chunk (16 bytes at least) and
/// every chunk before the first "data" chunk, so that it stands at the first sample; at the end
/// of the file it stops.
void skipWavHeader(std::FILE* stream);

/// Reads one speech frame of the given layout (1 or 2 channels of 8 or 16 bits; a second channel
/// is mixed in for 16 bits, dropped for 8). Answers the items read, or 0 when the frame is not
/// whole or the layout is none of the four.
size_t readPcmFrame(SpeechFrame& speech, std::FILE* stream, int channels, int bitsPerSample);

/// Converts a WAV file of the given layout into an AMR file at 12.2 kbit/s; the samples after
/// the last whole frame are dropped. Answers the frames written, 0 on failure (no AMR file is
/// made when the WAV file cannot be read).
int convertWavFileToAmr(const std::string& wavPath, const std::string& amrPath, int channels,
                        int bitsPerSample);

/// Writes the 48-byte header of a one-channel 16-bit 8000 Hz WAV file of `frameCount` frames.
void writeWavHeader(std::FILE* stream, uint32_t frameCount);

/// What reading a coded frame gave.
enum class FrameRead {
    Whole,    ///< the frame was read whole
    Cut,      ///< the file ended first (the missing bytes stay zero)
    NoSpeech, ///< the first frame's mode is 8 to 15: no speech frame size to take
};

/// Reads the first coded frame: its header byte sets the mode, and so the size, of every frame
/// of the file. `frameSize` and `header` are set unless the file ends before the header byte.
FrameRead readFirstAmrFrame(std::FILE* stream, CodedFrame& frame, int& frameSize, uint8_t& header);

/// Reads the next coded frame of the first frame's size, skipping the bytes before the next byte
/// equal to the first frame's header byte.
FrameRead readNextAmrFrame(std::FILE* stream, CodedFrame& frame, int frameSize, uint8_t header);

/// Converts an AMR file into a one-channel 16-bit 8000 Hz WAV file. Answers the frames written:
/// at least 1 once the magic matched (a file of nothing but the magic gives one frame of the
/// decoder's output for an empty frame), 0 when the AMR file cannot be read or has another
/// magic (no WAV file is made), when the WAV file cannot be made, or when the first frame is
/// not a speech frame (the WAV file then holds no samples).
int convertAmrFileToWav(const std::string& amrPath, const std::string& wavPath);

} // namespace voicefile
