/*
 * Keeps the process-wide PCM source that recorders read, guarded by one mutex, and makes the two
 * built-in sources. source() returns the installed source or lazily installs a silent one, so
 * callers never get null. setSource(nullptr) therefore means silence on the next read. A per-test
 * reset hook clears the source so each test starts silent.
 */
#include "avfoundation/AudioInput.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace av {

namespace {

class Silence : public PCMSource {
public:
    void render(int64_t, double, int, std::span<float> out) override
    {
        std::fill(out.begin(), out.end(), 0.0f);
    }
};

class Tone : public PCMSource {
public:
    Tone(double frequency, double amplitude) : m_frequency(frequency), m_amplitude(amplitude) {}
    void render(int64_t firstFrame, double sampleRate, int channels, std::span<float> out) override
    {
        // The frame count is the span's size over channels; a non-positive channel count writes
        // nothing, and a tail shorter than one frame is left as it was.
        size_t frames = channels > 0 ? out.size() / size_t(channels) : 0;
        for (size_t i = 0; i < frames; ++i) {
            // Time comes from the absolute frame index, so successive calls continue one sine: at
            // 44100 Hz, frame 44100 is 1 s, where a 440 Hz tone has made 440 whole cycles and is
            // back at phase 0.
            double time = double(firstFrame + int64_t(i)) / sampleRate;
            auto sample = float(m_amplitude * std::sin(2 * std::numbers::pi * m_frequency * time));
            for (int channel = 0; channel < channels; ++channel)
                out[i * size_t(channels) + size_t(channel)] = sample;
        }
    }

private:
    double m_frequency;
    double m_amplitude;
};

struct InputState {
    std::mutex mutex;
    std::shared_ptr<PCMSource> source;
};

InputState& state()
{
    // NoDestructor never destroys the state, so it stays usable during static teardown.
    static ns::NoDestructor<InputState> instance;
    return *instance;
}

// Runs during static initialisation, so the reset is registered before any test.
const bool kRegisteredReset = [] {
    ns::testing::registerPerTestReset([] { AudioInput::setSource(nullptr); });
    return true;
}();

} // namespace

std::shared_ptr<PCMSource> AudioInput::source()
{
    std::lock_guard lock(state().mutex);
    // A new silent source is created each time the slot is empty.
    if (!state().source)
        state().source = silence();
    return state().source;
}

void AudioInput::setSource(std::shared_ptr<PCMSource> source)
{
    std::lock_guard lock(state().mutex);
    state().source = std::move(source);
}

std::shared_ptr<PCMSource> AudioInput::silence()
{
    return std::make_shared<Silence>();
}

std::shared_ptr<PCMSource> AudioInput::tone(double frequency, double amplitude)
{
    return std::make_shared<Tone>(frequency, amplitude);
}

} // namespace av
