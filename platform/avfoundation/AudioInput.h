#pragma once

// The audio input behind the recorder. There is no microphone, so what the device would hear
// is a PCM source that tests and the demo install: silence by default, or a tone. A recorder
// asks the source for the samples of each stretch of clock time it records, so a recording
// holds exactly what the source gives for its frames. Safe from any thread.

#include <cstdint>
#include <memory>
#include <span>

namespace av {

/// Samples as the input would hear them: floating point, full scale at -1 and 1.
class PCMSource {
public:
    virtual ~PCMSource() = default;
    /// Fills `out` with `frames` interleaved frames of `channels` samples, starting at frame
    /// `firstFrame` of the recording (frame 0 is when it started) at `sampleRate`.
    virtual void render(int64_t firstFrame, double sampleRate, int channels,
                        std::span<float> out) = 0;
};

class AudioInput {
public:
    AudioInput() = delete;

    /// The source recorders read from (silence at start and after each test).
    static std::shared_ptr<PCMSource> source();
    /// Installs `source`; recordings started afterwards read it (null: silence).
    static void setSource(std::shared_ptr<PCMSource> source);

    /// A source of zeros.
    static std::shared_ptr<PCMSource> silence();
    /// A sine wave of `frequency` Hz at `amplitude` (1: full scale), the same on every channel,
    /// starting at phase 0 with the recording.
    static std::shared_ptr<PCMSource> tone(double frequency, double amplitude = 1);
};

} // namespace av
