/*
 * Tests the recorder and player end to end under a manual clock, running the main loop only when
 * drainMainLoop is called. Each test works in its own temporary directory, removed afterwards.
 * Files are checked byte by byte against the header a WAV reader expects. A RecordingEvents object
 * collects both delegates' callbacks so each test can assert what was heard and when.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "avfoundation/AudioInput.h"
#include "avfoundation/AudioPlayer.h"
#include "avfoundation/AudioRecorder.h"
#include "avfoundation/AudioSettings.h"
#include "foundation/FileManager.h"
#include "foundation/Testing.h"

using av::AudioInput;
using av::AudioPlayer;
using av::AudioRecorder;

namespace {

// The settings the chat's voice messages are recorded with.
ns::Dictionary voiceSettings()
{
    // These settings give 8000 Hz mono 16-bit, so each second is 8000 samples and 16000 bytes.
    return ns::Dictionary{{av::kFormatIDKey, av::kAudioFormatLinearPCM},
                          {av::kSampleRateKey, 8000.0},
                          {av::kNumberOfChannelsKey, 1},
                          {av::kLinearPCMBitDepthKey, 16},
                          {av::kEncoderAudioQualityKey, av::kAudioQualityMedium}};
}

uint32_t le32(const ns::Data& data, size_t at)
{
    const uint8_t* p = data.bytes() + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t le16(const ns::Data& data, size_t at)
{
    const uint8_t* p = data.bytes() + at;
    return uint16_t(p[0] | (p[1] << 8));
}

// Reads the file as any WAV reader would and checks that its header agrees with its length;
// answers the number of 16-bit mono samples.
size_t validMonoSamples(const std::string& path)
{
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros need a void function; the
    // next line then returns 0 instead.
    auto bytes = ns::FileManager::defaultManager().contentsAtPath(path);
    EXPECT_TRUE(bytes);
    if (!bytes || bytes->length() < 44)
        return 0;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()), 4), "RIFF");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()) + 8, 8), "WAVEfmt ");
    EXPECT_EQ(le16(*bytes, 20), 1);     // integer PCM
    EXPECT_EQ(le16(*bytes, 22), 1);     // mono
    EXPECT_EQ(le32(*bytes, 24), 8000u); // samples a second
    EXPECT_EQ(le32(*bytes, 28), 16000u);
    EXPECT_EQ(le16(*bytes, 32), 2);
    EXPECT_EQ(le16(*bytes, 34), 16);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->bytes()) + 36, 4), "data");
    uint32_t dataLength = le32(*bytes, 40);
    // The RIFF length must be 36 + data length, and the file length must be 44 + data length, so a
    // header claiming bytes not yet written would fail here.
    EXPECT_EQ(le32(*bytes, 4), 36 + dataLength);
    EXPECT_EQ(bytes->length(), 44 + size_t(dataLength));
    return dataLength / 2;
}

int16_t sampleAt(const std::string& path, size_t index)
{
    auto bytes = ns::FileManager::defaultManager().contentsAtPath(path);
    // Samples start at byte 44, 2 bytes each. The whole file is reread on every call.
    return int16_t(le16(*bytes, 44 + index * 2));
}

class RecordingEvents : public av::AudioRecorderDelegate, public av::AudioPlayerDelegate {
public:
    void audioRecorderDidFinishRecording(AudioRecorder&, bool successfully) override
    {
        finishedRecording.push_back(successfully);
    }
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override
    {
        finishedPlaying.push_back(successfully);
        // Taken inside the callback. It starts true, so a false proves the player had already
        // stopped when told.
        playingWhenTold = player.isPlaying();
    }
    std::vector<bool> finishedRecording;
    std::vector<bool> finishedPlaying;
    bool playingWhenTold = true;
};

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/av-audio-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the made directory's name.
        ASSERT_TRUE(mkdtemp(pattern));
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string path(const std::string& name) const { return (directory / name).string(); }

    std::filesystem::path directory;
    ns::testing::ManualClock clock;
};

} // namespace

TEST_F(AudioTest, a_recording_of_a_tone_is_a_valid_wav_at_every_moment_and_plays_as_long)
{
    AudioInput::setSource(AudioInput::tone(440));
    std::string file = path("voice.wav");
    std::optional<ns::Error> error;
    auto recorder = AudioRecorder::make(ns::URL::fileURLWithPath(file), voiceSettings(), &error);
    ASSERT_TRUE(recorder) << error->localizedDescription();
    auto events = std::make_shared<RecordingEvents>();
    recorder->setDelegate(events);
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->prepareToRecord());
    EXPECT_EQ(validMonoSamples(file), 0u);
    ASSERT_TRUE(recorder->record());

    // Half-way, the run loop has written what the clock passed; a reader sees it all.
    clock.advance(1.6);
    // 1.6 s at 8000 Hz is 12800 samples, written by the repeating timer while the loop drains.
    ns::testing::drainMainLoop();
    EXPECT_EQ(validMonoSamples(file), 12800u);
    recorder->updateMeters();
    EXPECT_GT(recorder->peakPowerForChannel(0), -0.01f);
    // A full-scale sine's RMS is 1/√2 of its peak, about -3.01 dB.
    EXPECT_NEAR(recorder->averagePowerForChannel(0), -3.01f, 0.05f); // a sine's RMS
    // A mono recording has no channel 1, so it reads the floor.
    EXPECT_EQ(recorder->peakPowerForChannel(1), AudioRecorder::kSilencePower);

    // Read before stopping, as the chat converts a recording: everything up to now is there.
    clock.advance(1.6);
    // currentTime appends before answering, so no loop drain is needed to see all 25600 samples.
    EXPECT_NEAR(recorder->currentTime(), 3.2, 1e-9);
    EXPECT_EQ(validMonoSamples(file), 25600u);
    for (size_t n : {0u, 1u, 7u, 12800u, 25599u}) {
        // The recorder scales by 32767, and a tolerance of 1 allows for rounding to integers.
        double expected = 32767 * std::sin(2 * std::numbers::pi * 440 * double(n) / 8000);
        EXPECT_NEAR(sampleAt(file, n), expected, 1.0) << n;
    }
    recorder->stop();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->currentTime(), 0);
    EXPECT_EQ(validMonoSamples(file), 25600u);
    EXPECT_EQ(events->finishedRecording, std::vector<bool>{true});

    auto player = AudioPlayer::make(ns::URL::fileURLWithPath(file), &error);
    ASSERT_TRUE(player) << error->localizedDescription();
    player->setDelegate(events);
    EXPECT_NEAR(player->duration(), 3.2, 1e-9);
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(player->play());
    // 3.19 s is still short of the 3.2 s duration.
    clock.advance(3.19);
    ns::testing::drainMainLoop();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 3.19, 1e-9);
    EXPECT_TRUE(events->finishedPlaying.empty());
    clock.advance(0.01);
    // isPlaying turns false from the clock alone, before the loop runs and before the delegate is
    // told.
    EXPECT_FALSE(player->isPlaying());
    ns::testing::drainMainLoop();
    EXPECT_EQ(events->finishedPlaying, std::vector<bool>{true});
    EXPECT_FALSE(events->playingWhenTold);
    // Further time brings no second finish.
    clock.advance(5);
    ns::testing::drainMainLoop();
    EXPECT_EQ(events->finishedPlaying.size(), 1u);
}

TEST_F(AudioTest, silence_meters_at_the_floor_and_a_paused_player_keeps_its_place)
{
    std::string file = path("quiet.wav");
    auto recorder = AudioRecorder::make(ns::URL::fileURLWithPath(file), voiceSettings());
    ASSERT_TRUE(recorder);
    recorder->setMeteringEnabled(true);
    ASSERT_TRUE(recorder->record());
    clock.advance(1);
    recorder->updateMeters();
    // Expects the floor for both readings after a second of recording.
    EXPECT_EQ(recorder->peakPowerForChannel(0), -160.0f);
    EXPECT_EQ(recorder->averagePowerForChannel(0), -160.0f);
    // Sample 4000 is 0.5 s in, already written by the updateMeters call.
    EXPECT_EQ(sampleAt(file, 4000), 0);
    recorder->stop();

    auto player = AudioPlayer::make(ns::URL::fileURLWithPath(file));
    ASSERT_TRUE(player);
    player->play();
    clock.advance(0.4);
    player->pause();
    // While paused, 10 s of clock and a loop drain neither move the position nor end the sound.
    clock.advance(10);
    ns::testing::drainMainLoop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 0.4, 1e-9);
    player->play();
    // 0.4 + 0.59 = 0.99 s of a 1 s file, so it is still playing; another 0.01 s reaches the end.
    clock.advance(0.59);
    EXPECT_TRUE(player->isPlaying());
    clock.advance(0.01);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AudioTest, delete_recording_removes_the_file_only_once_stopped)
{
    std::string file = path("short.wav");
    auto recorder = AudioRecorder::make(ns::URL::fileURLWithPath(file), voiceSettings());
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->record());
    clock.advance(0.5);
    // Refused while recording; the file stays.
    EXPECT_FALSE(recorder->deleteRecording());
    EXPECT_TRUE(std::filesystem::exists(file));
    recorder->stop();
    EXPECT_TRUE(recorder->deleteRecording());
    EXPECT_FALSE(std::filesystem::exists(file));
    // No file is left, so unlink fails.
    EXPECT_FALSE(recorder->deleteRecording());

    // A directory that does not exist: nothing can be prepared, nothing is recorded.
    auto nowhere =
        AudioRecorder::make(ns::URL::fileURLWithPath(path("missing/x.wav")), voiceSettings());
    ASSERT_TRUE(nowhere);
    // Making the recorder succeeds because make checks only the URL and settings; the file fails
    // only when it is prepared.
    EXPECT_FALSE(nowhere->prepareToRecord());
    EXPECT_FALSE(nowhere->record());
    EXPECT_EQ(nowhere->currentTime(), 0);
}

TEST_F(AudioTest, settings_that_cannot_be_written_and_data_that_cannot_be_played_fail_clearly)
{
    struct Case {
        const char* name;
        const char* key;
        ns::Value value;
    };
    const Case cases[] = {
        {"AAC", av::kFormatIDKey, 0x61616320},           {"12-bit", av::kLinearPCMBitDepthKey, 12},
        {"no channels", av::kNumberOfChannelsKey, 0},    {"float", av::kLinearPCMIsFloatKey, true},
        {"fractional rate", av::kSampleRateKey, 8000.5},
    };
    // Each case changes one key of the voice settings and must be refused with the
    // unsupported-format code.
    for (const Case& c : cases) {
        ns::Dictionary settings = voiceSettings();
        settings.set(c.key, c.value);
        std::optional<ns::Error> error;
        EXPECT_FALSE(AudioRecorder::make(ns::URL::fileURLWithPath(path("x.wav")), settings, &error))
            << c.name;
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), av::kAudioErrorUnsupportedFormat) << c.name;
    }
    std::optional<ns::Error> error;
    // A non-file URL is refused; its error code is not checked.
    EXPECT_FALSE(AudioRecorder::make(*ns::URL::URLWithString("http://example.com/x.wav"),
                                     voiceSettings(), &error));

    error.reset();
    // Bytes without the RIFF/WAVE preamble give the unsupported-file-type code.
    EXPECT_FALSE(AudioPlayer::make(ns::Data::fromString("#!AMR\n...."), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), av::kAudioErrorUnsupportedFileType);
    error.reset();
    // A file that does not exist fails with some error, whose code is not checked.
    EXPECT_FALSE(AudioPlayer::make(ns::URL::fileURLWithPath(path("none.wav")), &error));
    ASSERT_TRUE(error);
}
