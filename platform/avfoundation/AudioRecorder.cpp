/*
 * Records the audio input into a WAV file whose header stays true to its length at every moment.
 * make checks the settings and turns them into a WaveFormat, and prepareToRecord puts a
 * header-only file at the path. record starts a repeating timer whose ticks call appendSamples.
 * appendSamples renders the frames the clock has passed since record, writes them as little-endian
 * integers after the header, and then patches the two length fields. It also gathers per-channel
 * peaks and sums of squares, which updateMeters turns into dB readings. stop and failWriting both
 * end a recording by closing the file and telling the delegate, with true or false.
 */
#include "avfoundation/AudioRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "avfoundation/AudioInput.h"
#include "avfoundation/AudioSettings.h"
#include "foundation/Clock.h"
#include "foundation/FileManager.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Timer.h"

namespace av {

namespace {

// Frames rendered and written in one go.
constexpr int64_t kChunkFrames = 4096;

// Every refused setting or URL carries the unsupported-format code, which the tests check for each
// case.
ns::Error settingsError(const std::string& description)
{
    return ns::Error::withDescription(kAudioErrorDomain, kAudioErrorUnsupportedFormat,
                                      "cannot record: " + description);
}

// Builds a POSIX-domain error that keeps the failing path under the file-path key, e.g. "cannot
// write recording /tmp/a.wav: " followed by the strerror text for the code.
ns::Error fileError(int code, const std::string& what, const std::string& path)
{
    return ns::Error(
        ns::kPOSIXErrorDomain, code,
        ns::Dictionary{{ns::kLocalizedDescriptionKey,
                        "cannot " + what + " recording " + path + ": " + std::strerror(code)},
                       {ns::kFilePathErrorKey, path}});
}

// pwrite may write fewer bytes than asked, so this loops until all are out. Because it writes at
// an explicit offset, the header patches and sample writes never move a shared file position.
bool writeAll(int fd, const void* bytes, size_t length, off_t offset)
{
    auto* cursor = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        ssize_t written = ::pwrite(fd, cursor, length, offset);
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write is treated as failure so the loop cannot spin forever; errno may then
        // be unset, which is why callers fall back to EIO.
        if (written <= 0)
            return false;
        cursor += written;
        length -= size_t(written);
        offset += written;
    }
    return true;
}

// Least significant byte first. For example, 51200 becomes 00 C8 00 00.
void putLE32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

// Converts an amplitude relative to full scale into dB, clamped to -160..0. For example, 0.5 gives
// about -6.02 and 1e-9 gives -180, which clamps to -160. The negated test also sends zero and NaN
// to the floor instead of taking log10 of them.
float decibels(double level)
{
    if (!(level > 0))
        return AudioRecorder::kSilencePower;
    return float(std::clamp(20 * std::log10(level), double(AudioRecorder::kSilencePower), 0.0));
}

} // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::make(const ns::URL& url,
                                                   const ns::Dictionary& settings,
                                                   std::optional<ns::Error>* error)
{
    // Stores the error only when the caller passed somewhere to put it.
    auto fail = [&](ns::Error failure) -> std::shared_ptr<AudioRecorder> {
        if (error)
            *error = std::move(failure);
        return nullptr;
    };
    if (!url.isFileURL() || url.path().empty())
        return fail(
            settingsError("the recording's URL " + url.absoluteString() + " is not a file URL"));
    // Keys missing from the settings come back as absent values, and only those take the defaults
    // below.
    auto number = [&](const char* key) { return settings.get(key); };
    ns::Value formatID = number(kFormatIDKey);
    // A missing format ID is taken as linear PCM.
    if (!formatID.isAbsent() && formatID.integerValue() != kAudioFormatLinearPCM)
        return fail(settingsError("format " + formatID.stringValue() +
                                  " is not linear PCM, the only format written"));
    if (number(kLinearPCMIsFloatKey).boolValue())
        return fail(settingsError("floating-point samples are not written"));
    if (number(kLinearPCMIsBigEndianKey).boolValue())
        return fail(settingsError("WAV files hold little-endian samples"));
    WaveFormat format{kDefaultSampleRate, kDefaultNumberOfChannels, kDefaultBitDepth};
    if (ns::Value rate = number(kSampleRateKey); !rate.isAbsent())
        format.sampleRate = rate.doubleValue();
    if (ns::Value channels = number(kNumberOfChannelsKey); !channels.isAbsent())
        format.channels = int(channels.integerValue());
    if (ns::Value bits = number(kLinearPCMBitDepthKey); !bits.isAbsent())
        format.bitsPerSample = int(bits.integerValue());
    // The check is written as a negation so that a NaN rate fails too. A rate such as 8000.5
    // passes the range test but fails the whole-number test. Because the default rate always
    // passes, the key is present whenever this message is built.
    if (!(format.sampleRate >= 1 && format.sampleRate <= 384000) ||
        format.sampleRate != std::floor(format.sampleRate))
        return fail(settingsError("a sample rate of " + number(kSampleRateKey).stringValue() +
                                  " Hz cannot be written"));
    if (format.channels < 1 || format.channels > 8)
        return fail(settingsError(std::to_string(format.channels) + " channels cannot be written"));
    // Only whole-byte depths are accepted, the same ones WaveFile::read accepts back.
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24 &&
        format.bitsPerSample != 32)
        return fail(
            settingsError(std::to_string(format.bitsPerSample) + "-bit samples cannot be written"));
    // Key is private, so only make can build a recorder. This keeps every recorder owned by a
    // shared_ptr, which weak_from_this and shared_from_this rely on.
    return std::make_shared<AudioRecorder>(Key(), url, settings, format);
}

// m_path is read from m_url after the move, which works only because m_url is declared first. Both
// meters start at silence for each channel.
AudioRecorder::AudioRecorder(Key, ns::URL url, ns::Dictionary settings, WaveFormat format)
    : m_url(std::move(url)), m_path(m_url.path()), m_settings(std::move(settings)),
      m_format(format), m_peakPower(size_t(format.channels), kSilencePower),
      m_averagePower(size_t(format.channels), kSilencePower)
{}

// Ends without appending or telling the delegate. The timer's callback holds only a weak pointer,
// so invalidating it is enough.
AudioRecorder::~AudioRecorder()
{
    if (m_writeTimer)
        m_writeTimer->invalidate();
    closeFile();
}

bool AudioRecorder::prepareToRecord()
{
    // While recording, the open file is left alone.
    if (m_recording)
        return true;
    closeFile();
    // The header goes to a temporary file that is renamed into place, so the path never holds
    // anything but a whole WAV file; the open descriptor follows the file through the rename.
    auto file = ns::createTemporaryFileBeside(m_path, nullptr);
    if (!file)
        return false;
    const std::string temporary = file->path;
    const int fd = file->fd;
    ns::Data header = WaveFile::header(m_format, 0);
    // If the header write fails, the rename is never tried. On either failure the temporary file
    // is removed and m_fd stays -1.
    if (!writeAll(fd, header.bytes(), header.length(), 0) ||
        std::rename(temporary.c_str(), m_path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // The descriptor is kept only once the file is at its path.
    m_fd = fd;
    m_dataLength = 0;
    m_framesWritten = 0;
    return true;
}

bool AudioRecorder::record()
{
    if (m_recording)
        return true;
    // A file made by prepareToRecord is used as it is. After stop the descriptor is closed, so
    // recording again makes a new file.
    if (m_fd < 0 && !prepareToRecord())
        return false;
    m_recording = true;
    // Frames count from this moment, not from prepareToRecord.
    m_startTime = ns::Clock::now();
    m_framesWritten = 0;
    // The source is taken once here and used for the whole recording.
    m_source = AudioInput::source();
    m_pendingPeak.assign(size_t(m_format.channels), 0);
    m_pendingSquares.assign(size_t(m_format.channels), 0);
    m_pendingFrames = 0;
    // The timer holds only a weak pointer, so it never keeps the recorder alive. A tick after the
    // recorder is gone does nothing.
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    m_writeTimer = ns::Timer::scheduledTimerWithTimeInterval(
        kWriteInterval, ns::Timer::Repeats::Yes, [weak](ns::Timer&) {
            if (auto recorder = weak.lock())
                recorder->appendSamples();
        });
    return true;
}

void AudioRecorder::stop()
{
    if (!m_recording)
        return;
    // The file is brought up to now before closing.
    appendSamples();
    // A failed write has already gone through failWriting, and this return keeps the delegate from
    // also hearing a successful finish.
    if (!m_recording)
        return; // the write failed and the delegate has heard of it
    m_recording = false;
    if (m_writeTimer)
        m_writeTimer->invalidate();
    m_writeTimer.reset();
    closeFile();
    std::fill(m_peakPower.begin(), m_peakPower.end(), kSilencePower);
    std::fill(m_averagePower.begin(), m_averagePower.end(), kSilencePower);
    if (auto delegate = m_delegate.lock())
        delegate->audioRecorderDidFinishRecording(*this, true);
}

double AudioRecorder::currentTime()
{
    if (!m_recording)
        return 0;
    appendSamples();
    // appendSamples may have failed and cleared m_recording, so the answer is then 0. The time is
    // rounded to whole microseconds, so 3.2 s of clock reads back as exactly 3.2.
    return m_recording ? std::round((ns::Clock::now() - m_startTime) * 1e6) / 1e6 : 0;
}

bool AudioRecorder::deleteRecording()
{
    if (m_recording)
        return false;
    // Closing first means a prepared but unstarted file is removed too. Once the file is gone,
    // unlink fails, so a second call returns false.
    closeFile();
    return ::unlink(m_path.c_str()) == 0;
}

// The readings are computed whether or not metering is on; the getters decide whether to show
// them.
void AudioRecorder::updateMeters()
{
    if (!m_recording)
        return;
    appendSamples();
    // Without new frames, the previous readings stay as they are.
    if (m_pendingFrames == 0)
        return;
    for (size_t channel = 0; channel < size_t(m_format.channels); ++channel) {
        m_peakPower[channel] = decibels(m_pendingPeak[channel]);
        // RMS is the square root of the summed squares over the frame count. A full-scale sine
        // gives 0.7071, which is about -3.01 dB.
        m_averagePower[channel] =
            decibels(std::sqrt(m_pendingSquares[channel] / double(m_pendingFrames)));
    }
    std::fill(m_pendingPeak.begin(), m_pendingPeak.end(), 0);
    std::fill(m_pendingSquares.begin(), m_pendingSquares.end(), 0);
    m_pendingFrames = 0;
}

float AudioRecorder::peakPowerForChannel(int channel) const
{
    // Also guards the vector index against channels that do not exist, e.g. channel 1 of a mono
    // recording.
    if (!m_meteringEnabled || !m_recording || channel < 0 || channel >= m_format.channels)
        return kSilencePower;
    return m_peakPower[size_t(channel)];
}

float AudioRecorder::averagePowerForChannel(int channel) const
{
    if (!m_meteringEnabled || !m_recording || channel < 0 || channel >= m_format.channels)
        return kSilencePower;
    return m_averagePower[size_t(channel)];
}

int64_t AudioRecorder::framesUntilNow() const
{
    // Whole microseconds first: the clock's seconds since 1970 carry rounding noise that
    // would otherwise cost a frame at exact boundaries (3.2 s at 8 kHz is 25,600 frames).
    double micros = std::round((ns::Clock::now() - m_startTime) * 1e6);
    if (micros <= 0)
        return 0;
    // The 1e-9 keeps a product that lands just under a whole number from losing a frame: 3,200,000
    // µs at 8000 Hz gives 25600.
    return int64_t(std::floor(micros * m_format.sampleRate / 1e6 + 1e-9));
}

void AudioRecorder::appendSamples()
{
    if (!m_recording || m_fd < 0)
        return;
    int channels = m_format.channels;
    int bytesPerSample = m_format.bitsPerSample / 8;
    int64_t target = framesUntilNow();
    // room is how many whole frames the 32-bit data length can still count. Once it reaches 0,
    // recording goes on but nothing more is written.
    int64_t room =
        int64_t((WaveFile::kMaximumDataLength - m_dataLength) / uint32_t(m_format.bytesPerFrame()));
    target = std::min(target, m_framesWritten + room);
    if (target <= m_framesWritten)
        return;
    // fullScale is 2^(bits-1), e.g. 32768 for 16 bits. Samples are scaled by fullScale-1, so +1.0
    // maps to 32767 and -1.0 maps to -32767.
    double fullScale = std::ldexp(1.0, m_format.bitsPerSample - 1);
    std::vector<float> samples;
    std::vector<uint8_t> bytes;
    while (m_framesWritten < target) {
        int64_t frames = std::min(kChunkFrames, target - m_framesWritten);
        // The buffer is cleared before each render. Samples are interleaved frame by frame, as the
        // i % channels below assumes.
        samples.assign(size_t(frames * channels), 0.0f);
        // The source is asked for frames by their index since record began, so sample n of a tone
        // is the same whichever tick writes it.
        m_source->render(m_framesWritten, m_format.sampleRate, channels, samples);
        bytes.resize(samples.size() * size_t(bytesPerSample));
        uint8_t* out = bytes.data();
        for (size_t i = 0; i < samples.size(); ++i) {
            double level = std::clamp(double(samples[i]), -1.0, 1.0);
            auto value = int64_t(std::llround(level * (fullScale - 1)));
            size_t channel = i % size_t(channels);
            // Measured on the quantized value: 32767/32768 is about -0.0003 dB.
            double magnitude = std::abs(double(value)) / fullScale;
            m_pendingPeak[channel] = std::max(m_pendingPeak[channel], magnitude);
            m_pendingSquares[channel] += magnitude * magnitude;
            if (bytesPerSample == 1) {
                *out++ = uint8_t(value + 128); // 8-bit WAV samples are unsigned
                continue;
            }
            // Casting to uint64_t gives two's complement bytes, low byte first; for example, -2 in
            // 16 bits becomes FE FF.
            for (int b = 0; b < bytesPerSample; ++b)
                *out++ = uint8_t(uint64_t(value) >> (8 * b));
        }
        m_pendingFrames += frames;
        // Samples first, then the lengths that count them: a reader never finds a header that
        // claims bytes the file does not have yet.
        if (!writeAll(m_fd, bytes.data(), bytes.size(),
                      off_t(WaveFile::kHeaderLength + m_dataLength))) {
            failWriting(errno ? errno : EIO);
            return;
        }
        m_dataLength += uint32_t(bytes.size());
        m_framesWritten += frames;
        uint8_t length[4];
        putLE32(length, m_dataLength);
        uint8_t riffLength[4];
        // The RIFF length counts everything after its first 8 bytes: 36 + data length, e.g. 51236
        // for 51200 sample bytes.
        putLE32(riffLength, WaveFile::kHeaderLength - 8 + m_dataLength);
        if (!writeAll(m_fd, length, 4, WaveFile::kDataLengthOffset) ||
            !writeAll(m_fd, riffLength, 4, WaveFile::kRiffLengthOffset)) {
            failWriting(errno ? errno : EIO);
            return;
        }
    }
}

// Called with m_recording still true, before any state is torn down.
void AudioRecorder::failWriting(int code)
{
    ns::Error error = fileError(code, "write", m_path);
    m_recording = false;
    if (m_writeTimer)
        m_writeTimer->invalidate();
    m_writeTimer.reset();
    closeFile();
    // Keeps the recorder alive while the delegate runs, in case the delegate drops its last
    // reference to it. The error is reported first, then the finish with false.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock()) {
        delegate->audioRecorderEncodeErrorDidOccur(*this, error);
        delegate->audioRecorderDidFinishRecording(*this, false);
    }
}

// -1 marks that no file is open, so calling this twice is harmless.
void AudioRecorder::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace av
