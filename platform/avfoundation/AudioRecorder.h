#pragma once

// AudioRecorder records the audio input (AudioInput's PCM source) into a WAV file. The file is
// made when the recorder prepares, with a header that is valid from the start; while recording,
// the samples of the clock time that has passed are appended and the header's lengths patched
// after them, so a reader finds a complete WAV file at every moment (the samples arrive every
// 50 ms of clock time on the recorder's run loop, and whenever the recorder is asked for its
// time or meters). currentTime follows the clock service, so a manual clock makes recordings
// of exact lengths. Metering reports the peak and average power (in dB, -160 to 0) of the
// samples recorded since the previous updateMeters. Lives on the thread it was made on (the
// main thread in the app).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avfoundation/WaveFile.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace ns {
class Timer;
}

namespace av {

class AudioRecorder;
class PCMSource;

class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    /// The recording stopped (stop, or a write that failed); `successfully` is false for the
    /// latter.
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully)
    {
        (void)recorder;
        (void)successfully;
    }
    /// Writing the file failed; the recording has stopped.
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder& recorder, const ns::Error& error)
    {
        (void)recorder;
        (void)error;
    }
};

class AudioRecorder : public ns::Object, public std::enable_shared_from_this<AudioRecorder> {
    struct Key {};

public:
    /// The power reported for silence and whenever nothing is measured.
    static constexpr float kSilencePower = -160;
    /// How often, in clock seconds, a recording appends its samples to the file.
    static constexpr double kWriteInterval = 0.05;

    /// A recorder for the file URL with the settings (keys of AudioSettings.h); null, with the
    /// error, for settings that cannot be written as WAV or a URL that is not a file URL.
    static std::shared_ptr<AudioRecorder> make(const ns::URL& url, const ns::Dictionary& settings,
                                               std::optional<ns::Error>* error = nullptr);
    AudioRecorder(Key, ns::URL url, ns::Dictionary settings, WaveFormat format);
    ~AudioRecorder() override;

    /// Makes the file (replacing one at the path) holding a header and no samples; false when
    /// it cannot be written.
    bool prepareToRecord();
    /// Starts recording from now (preparing first when needed); false when the file cannot be
    /// made. Recording again after stop starts a new file.
    bool record();
    /// Appends the samples up to now, closes the file and tells the delegate.
    void stop();
    bool isRecording() const { return m_recording; }
    /// Clock seconds since recording started (the samples up to now are appended first); 0 when
    /// not recording.
    double currentTime();
    /// Removes the file; false while recording or when there is no file to remove.
    bool deleteRecording();

    const ns::URL& url() const { return m_url; }
    const ns::Dictionary& settings() const { return m_settings; }
    const WaveFormat& format() const { return m_format; }

    bool isMeteringEnabled() const { return m_meteringEnabled; }
    void setMeteringEnabled(bool enabled) { m_meteringEnabled = enabled; }
    /// Measures the samples recorded since the last call (appending those up to now first).
    /// Without new samples the previous readings stay.
    void updateMeters();
    /// The highest sample of the last measure, in dB of full scale (kSilencePower to 0);
    /// kSilencePower without metering, when not recording, or for a channel that is not there.
    float peakPowerForChannel(int channel) const;
    /// The root-mean-square power of the last measure, in dB of full scale.
    float averagePowerForChannel(int channel) const;

    void setDelegate(std::weak_ptr<AudioRecorderDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<AudioRecorderDelegate> delegate() const { return m_delegate.lock(); }

    std::string className() const override { return "AVAudioRecorder"; }

private:
    /// Appends the samples of the clock time passed since the last write.
    void appendSamples();
    void closeFile();
    void failWriting(int code);
    int64_t framesUntilNow() const;

    ns::URL m_url;
    std::string m_path;
    ns::Dictionary m_settings;
    WaveFormat m_format;
    int m_fd = -1;
    bool m_recording = false;
    double m_startTime = 0;
    int64_t m_framesWritten = 0;
    uint32_t m_dataLength = 0;
    std::shared_ptr<PCMSource> m_source;
    std::shared_ptr<ns::Timer> m_writeTimer;

    bool m_meteringEnabled = false;
    // Per channel, over the samples since the last updateMeters.
    std::vector<double> m_pendingPeak;
    std::vector<double> m_pendingSquares;
    int64_t m_pendingFrames = 0;
    std::vector<float> m_peakPower;
    std::vector<float> m_averagePower;
    std::weak_ptr<AudioRecorderDelegate> m_delegate;
};

} // namespace av
