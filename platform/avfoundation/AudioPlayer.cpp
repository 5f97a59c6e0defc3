/*
 * Plays decoded WAVE data by keeping time rather than producing sound: the position and the start
 * clock give the current time, and a one-shot timer calls reachEnd once the remaining duration has
 * passed. make() validates input through WaveFile::read and wraps failures into the caller's
 * error. The passkey constructor keeps creation inside make(), so the player always lives in a
 * shared_ptr and weak_from_this works. play, pause and setCurrentTime each reschedule or cancel
 * the timer; reachEnd rewinds to 0 and tells the delegate.
 */
#include "avfoundation/AudioPlayer.h"

#include <algorithm>
#include <cmath>

#include "foundation/Clock.h"
#include "foundation/Date.h"
#include "foundation/FileManager.h"
#include "foundation/Timer.h"

namespace av {

namespace {

// Clock seconds since `since`, in whole microseconds: the clock's seconds since 1970 carry
// rounding noise that would otherwise end a sound a hair early or late.
double elapsedSince(double since)
{
    return std::round((ns::Clock::now() - since) * 1e6) / 1e6;
}

} // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::make(const ns::URL& url, std::optional<ns::Error>* error)
{
    // Only file URLs are read; anything else fails with the unsupported-file-type code.
    if (!url.isFileURL()) {
        if (error)
            *error = ns::Error::withDescription(kAudioErrorDomain, kAudioErrorUnsupportedFileType,
                                                "cannot play " + url.absoluteString() +
                                                    ": not a file URL");
        return nullptr;
    }
    std::optional<ns::Data> bytes =
        ns::FileManager::defaultManager().contentsAtPath(url.path(), error);
    if (!bytes)
        return nullptr;
    std::optional<ns::Error> readError;
    auto contents = WaveFile::read(*bytes, &readError);
    if (!contents) {
        if (error)
            *error = ns::Error::withDescription(readError->domain(), readError->code(),
                                                "cannot play " + url.path() + ": " +
                                                    readError->localizedDescription());
        return nullptr;
    }
    return std::make_shared<AudioPlayer>(Key(), url, std::move(*bytes), *contents);
}

std::shared_ptr<AudioPlayer> AudioPlayer::make(const ns::Data& data,
                                               std::optional<ns::Error>* error)
{
    auto contents = WaveFile::read(data, error);
    if (!contents)
        return nullptr;
    // Data given in memory has no URL.
    return std::make_shared<AudioPlayer>(Key(), std::nullopt, data, *contents);
}

AudioPlayer::AudioPlayer(Key, std::optional<ns::URL> url, ns::Data data,
                         WaveFile::Contents contents)
    : m_url(std::move(url)), m_data(std::move(data)), m_contents(contents)
{}

AudioPlayer::~AudioPlayer()
{
    // Keeps a pending timer from calling back after destruction.
    cancelEnd();
}

bool AudioPlayer::play()
{
    // Still running inside its duration, so there is nothing to do.
    if (m_playing && isPlaying())
        return true;
    if (m_playing)
        reachEnd(); // the sound ended and the loop has not told the delegate yet
    // A position at or past the end starts over from 0.
    if (m_position >= duration())
        m_position = 0;
    m_playing = true;
    m_startClock = ns::Clock::now();
    scheduleEnd();
    return true;
}

void AudioPlayer::pause()
{
    if (!m_playing)
        return;
    // Freezes the elapsed time into the position, so a later play resumes there.
    m_position = currentTime();
    m_playing = false;
    cancelEnd();
}

void AudioPlayer::stop()
{
    // Same as pause, so the position is kept.
    pause();
}

bool AudioPlayer::isPlaying() const
{
    // Playing only while elapsed time is below what remained at start: with duration 3 and
    // position 1, this stays true until 2 s have passed.
    return m_playing && elapsedSince(m_startClock) < duration() - m_position;
}

double AudioPlayer::currentTime() const
{
    if (!m_playing)
        return m_position;
    // Clamped so that a late timer never reports a time past the end.
    return std::min(duration(), m_position + elapsedSince(m_startClock));
}

void AudioPlayer::setCurrentTime(double seconds)
{
    m_position = std::clamp(seconds, 0.0, duration());
    if (m_playing) {
        // Restarts the clock from the new position and reschedules the end.
        m_startClock = ns::Clock::now();
        scheduleEnd();
    }
}

void AudioPlayer::scheduleEnd()
{
    cancelEnd();
    // The weak capture keeps the timer from holding the player alive, and a freed player's timer
    // does nothing.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    m_endTimer = ns::Timer::scheduledTimerWithTimeInterval(
        std::max(0.0, duration() - m_position), ns::Timer::Repeats::No, [weak](ns::Timer&) {
            if (auto player = weak.lock())
                player->reachEnd();
        });
}

void AudioPlayer::cancelEnd()
{
    if (m_endTimer)
        m_endTimer->invalidate();
    m_endTimer.reset();
}

void AudioPlayer::reachEnd()
{
    cancelEnd();
    m_playing = false;
    // Rewinds to 0 before notifying, so a delegate that calls play starts from the beginning.
    m_position = 0;
    if (auto delegate = m_delegate.lock())
        delegate->audioPlayerDidFinishPlaying(*this, true);
}

} // namespace av
