#pragma once

// The WAV container for integer linear PCM: the 44-byte header the recorder writes (and patches
// as samples arrive), and reading a file's format and sample data back for the player. Chunks
// other than "fmt " and "data" are skipped. Safe on any thread.

#include <cstdint>
#include <optional>

#include "foundation/Data.h"
#include "foundation/Error.h"

namespace av {

/// The error domain of the audio classes and its codes (the platform's four-character codes).
inline constexpr const char* kAudioErrorDomain = "NSOSStatusErrorDomain";
/// 'fmt?': the settings ask for a format that cannot be written.
inline constexpr int64_t kAudioErrorUnsupportedFormat = 0x666D743F;
/// 'typ?': the data is not a file type that can be played.
inline constexpr int64_t kAudioErrorUnsupportedFileType = 0x7479703F;
/// 'dta?': the file is of a known type but its contents are damaged.
inline constexpr int64_t kAudioErrorInvalidFile = 0x6474613F;

struct WaveFormat {
    double sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;

    int bytesPerFrame() const { return channels * (bitsPerSample / 8); }
};

class WaveFile {
public:
    /// Length of the header the recorder writes; its samples start there.
    static constexpr uint32_t kHeaderLength = 44;
    /// Where the header keeps the RIFF chunk's length and the data chunk's length.
    static constexpr uint32_t kRiffLengthOffset = 4;
    static constexpr uint32_t kDataLengthOffset = 40;
    /// The most sample bytes a WAV file can count.
    static constexpr uint32_t kMaximumDataLength = 0xFFFFFFFFu - (kHeaderLength - 8);

    WaveFile() = delete;

    /// The header of a file holding `dataLength` bytes of samples in `format`.
    static ns::Data header(const WaveFormat& format, uint32_t dataLength);

    /// What a WAV file holds: the format and where its samples are.
    struct Contents {
        WaveFormat format;
        size_t dataOffset = 0;
        size_t dataLength = 0;
        /// Seconds of sound the samples make.
        double duration() const;
    };
    /// Reads the header of WAV bytes; none, with the error, for other or damaged data. A data
    /// chunk that claims more bytes than the file has is cut to what is there (a recording
    /// still being written).
    static std::optional<Contents> read(const ns::Data& bytes, std::optional<ns::Error>* error);
};

} // namespace av
