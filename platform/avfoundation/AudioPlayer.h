#pragma once

// AudioPlayer plays a WAV file (integer linear PCM) without a sound device: playing lasts the
// sound's duration on the clock service, from the current position on. isPlaying turns false
// the moment the clock passes the end; the delegate hears of the end on the player's run loop
// (the thread it was made on, the main thread in the app), when that loop next runs.

#include <memory>
#include <optional>
#include <string>

#include "avfoundation/WaveFile.h"
#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/URL.h"

namespace ns {
class Timer;
}

namespace av {

class AudioPlayer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    /// Playing reached the end of the sound.
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully)
    {
        (void)player;
        (void)successfully;
    }
};

class AudioPlayer : public ns::Object, public std::enable_shared_from_this<AudioPlayer> {
    struct Key {};

public:
    /// A player of the WAV file at the file URL; null, with the error, when the file cannot be
    /// read or is no WAV file of integer PCM.
    static std::shared_ptr<AudioPlayer> make(const ns::URL& url,
                                             std::optional<ns::Error>* error = nullptr);
    /// A player of WAV bytes.
    static std::shared_ptr<AudioPlayer> make(const ns::Data& data,
                                             std::optional<ns::Error>* error = nullptr);
    AudioPlayer(Key, std::optional<ns::URL> url, ns::Data data, WaveFile::Contents contents);
    ~AudioPlayer() override;

    /// Nothing to load ahead: the sound is in memory. Always true.
    bool prepareToPlay() { return true; }
    /// Plays from the current position to the end; true. Playing again while playing does
    /// nothing.
    bool play();
    /// Stops and keeps the position.
    void pause();
    /// Stops; the delegate hears nothing.
    void stop();
    /// Playing, and the clock has not yet passed the end.
    bool isPlaying() const;

    /// Seconds of sound.
    double duration() const { return m_contents.duration(); }
    /// The position in seconds, moving with the clock while playing.
    double currentTime() const;
    /// Moves the position (limited to the sound); playing goes on from there.
    void setCurrentTime(double seconds);
    int numberOfChannels() const { return m_contents.format.channels; }
    const std::optional<ns::URL>& url() const { return m_url; }
    const ns::Data& data() const { return m_data; }

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return m_delegate.lock(); }

    std::string className() const override { return "AVAudioPlayer"; }

private:
    void scheduleEnd();
    void cancelEnd();
    void reachEnd();

    std::optional<ns::URL> m_url;
    ns::Data m_data;
    WaveFile::Contents m_contents;
    bool m_playing = false;
    // While playing: the clock time at which the position was m_position.
    double m_startClock = 0;
    double m_position = 0;
    std::shared_ptr<ns::Timer> m_endTimer;
    std::weak_ptr<AudioPlayerDelegate> m_delegate;
};

} // namespace av
