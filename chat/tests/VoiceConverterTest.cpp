// The chat's voice files: WAV recordings into 12.2 kbit/s AMR files and AMR files back into WAV
// files, with the WAV layouts and AMR framing the converter must cope with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "chat/AmrWavFiles.h"
#include "chat/VoiceConverter.h"
#include "foundation/Sandbox.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string littleEndian(uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

uint32_t readLittleEndian(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// `count` samples of a 440 Hz tone at 8000 Hz, 16 bits little-endian.
std::string tone(int count)
{
    std::string samples;
    for (int i = 0; i < count; ++i) {
        auto sample = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / 8000.0));
        samples += littleEndian(uint16_t(sample), 2);
    }
    return samples;
}

// A WAV file of one 16-bit channel: a format chunk of `formatSize` bytes, the `extraChunks`,
// then the data chunk.
std::string wav(const std::string& samples, uint32_t formatSize = 16,
                const std::string& extraChunks = "")
{
    std::string format = littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(8000, 4) +
                         littleEndian(16000, 4) + littleEndian(2, 2) + littleEndian(16, 2);
    format.resize(formatSize, '\0');
    std::string body = "WAVE" + std::string("fmt ") + littleEndian(formatSize, 4) + format +
                       extraChunks + "data" + littleEndian(uint32_t(samples.size()), 4) + samples;
    return "RIFF" + littleEndian(uint32_t(body.size()), 4) + body;
}

class VoiceFiles : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return directory + "/" + name; }
    // The AMR file made from the WAV bytes.
    std::string toAmr(const std::string& wavBytes)
    {
        writeFile(path("in.wav"), wavBytes);
        EXPECT_EQ(VoiceConverter::wavToAmr(path("in.wav"), path("out.amr")), 0);
        return readFile(path("out.amr"));
    }
    // The WAV file made from the AMR bytes, and the converter's count.
    std::string toWav(const std::string& amrBytes, int* frames = nullptr)
    {
        writeFile(path("in.amr"), amrBytes);
        int count = voicefile::convertAmrFileToWav(path("in.amr"), path("out.wav"));
        if (frames)
            *frames = count;
        return readFile(path("out.wav"));
    }

    std::string directory = ns::Sandbox::documentsDirectory();
};

} // namespace

TEST_F(VoiceFiles, a_recording_becomes_whole_mode_7_frames_whatever_its_header_looks_like)
{
    const int k = 5;
    const std::string samples = tone(160 * k + 37);
    const std::string amr = toAmr(wav(samples));
    ASSERT_EQ(amr.size(), size_t(6 + 32 * k)) << "the last 37 samples are dropped";
    EXPECT_EQ(amr.substr(0, 6), "#!AMR\n");
    for (int frame = 0; frame < k; ++frame)
        EXPECT_EQ(uint8_t(amr[size_t(6 + 32 * frame)]), 0x3C) << frame;

    // The format chunk at 16 or 20 bytes, other chunks before the samples: the same frames.
    std::string listChunk = "LIST" + littleEndian(6, 4) + "INFOab";
    std::string factChunk = "fact" + littleEndian(4, 4) + littleEndian(1, 4);
    for (const std::string& layout :
         {wav(samples, 20), wav(samples, 16, listChunk), wav(samples, 18, listChunk + factChunk)})
        EXPECT_EQ(toAmr(layout), amr);
}

TEST_F(VoiceFiles, amr_files_become_wav_files_of_their_frame_count)
{
    const int k = 4;
    const std::string amr = toAmr(wav(tone(160 * k)));
    int frames = 0;
    const std::string wavBytes = toWav(amr, &frames);
    EXPECT_EQ(frames, k);
    ASSERT_EQ(wavBytes.size(), size_t(48 + 320 * k));
    const std::string expectedHeader =
        "RIFF" + littleEndian(320 * k + 40, 4) + "WAVEfmt " + littleEndian(20, 4) +
        littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(8000, 4) + littleEndian(16000, 4) +
        littleEndian(2, 2) + littleEndian(16, 2) + std::string(4, '\0') + "data" +
        littleEndian(320 * k, 4);
    EXPECT_EQ(wavBytes.substr(0, 48), expectedHeader);
    // The speech comes back: not silence.
    int loud = 0;
    for (size_t at = 48 + 320; at + 1 < wavBytes.size(); at += 2)
        loud += std::abs(int16_t(uint16_t(uint8_t(wavBytes[at])) | uint8_t(wavBytes[at + 1])
                                                                       << 8)) > 1000;
    EXPECT_GT(loud, 100);

    // Round trip: the WAV file made here converts again to k frames.
    EXPECT_EQ(toAmr(wavBytes).size(), size_t(6 + 32 * k));

    // Bytes between frames that are not the first frame's header byte are skipped.
    std::string stray = amr.substr(0, 6 + 32) + std::string("\x01\x02\xFF", 3);
    for (int frame = 1; frame < k; ++frame)
        stray += amr.substr(size_t(6 + 32 * frame), 32) + "\x7F";
    EXPECT_EQ(toWav(stray), wavBytes);
    // A last frame cut short is not decoded.
    EXPECT_EQ(toWav(amr.substr(0, amr.size() - 5)).size(), size_t(48 + 320 * (k - 1)));
}

TEST_F(VoiceFiles, short_damaged_and_silent_amr_files)
{
    const std::string amr = toAmr(wav(tone(160 * 2)));
    struct Case {
        const char* what;
        std::string bytes;
        int frames;
        bool wavMade;
    };
    const Case cases[] = {
        {"a first frame cut short: its missing bytes read as zero", amr.substr(0, 6 + 10), 1, true},
        {"nothing but the magic: one frame of an empty buffer", "#!AMR\n", 1, true},
        {"another magic", "#!AMR-WB\n" + amr.substr(6), 0, false},
        {"shorter than the magic", "#!AM", 0, false},
        // Modes 8 to 15 have no speech frame size: nothing is read past the table or the
        // frame buffer, and no frame is made.
        {"a first frame of mode 9", "#!AMR\n" + std::string(1, '\x4C') + std::string(40, '\x4C'), 0,
         true},
        {"a first frame of mode 15", "#!AMR\n" + std::string(64, '\x7C'), 0, true},
    };
    for (const Case& c : cases) {
        std::remove(path("out.wav").c_str());
        int frames = -1;
        const std::string wavBytes = toWav(c.bytes, &frames);
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(exists(path("out.wav")), c.wavMade) << c.what;
        if (c.wavMade) {
            ASSERT_EQ(wavBytes.size(), size_t(48 + 320 * c.frames)) << c.what;
            EXPECT_EQ(readLittleEndian(wavBytes, 44), uint32_t(320 * c.frames)) << c.what;
        }
        EXPECT_EQ(VoiceConverter::amrToWav(path("in.amr"), path("again.wav")), c.frames > 0 ? 1 : 0)
            << c.what;
    }
}

TEST_F(VoiceFiles, results_for_missing_files_and_paths_outside_ascii)
{
    EXPECT_EQ(VoiceConverter::wavToAmr(path("missing.wav"), path("made.amr")), 1);
    EXPECT_FALSE(exists(path("made.amr")));
    EXPECT_EQ(VoiceConverter::amrToWav(path("missing.amr"), path("made.wav")), 0);
    EXPECT_FALSE(exists(path("made.wav")));
    writeFile(path("in.wav"), wav(tone(1600)));
    EXPECT_EQ(VoiceConverter::wavToAmr(path("in.wav"), path("no-such-folder/made.amr")), 1);
    // A WAV file ending before its data chunk gives an AMR file of the magic alone.
    writeFile(path("header.wav"), wav("").substr(0, 30));
    EXPECT_EQ(VoiceConverter::wavToAmr(path("header.wav"), path("empty.amr")), 1);
    EXPECT_EQ(readFile(path("empty.amr")), "#!AMR\n");

    const std::string chinese = path("语音 1400000000");
    ASSERT_EQ(::mkdir(chinese.c_str(), 0755), 0);
    EXPECT_EQ(VoiceConverter::wavToAmr(path("in.wav"), chinese + "/录音.amr"), 0);
    EXPECT_EQ(VoiceConverter::amrToWav(chinese + "/录音.amr", chinese + "/播放.wav"), 1);
    EXPECT_EQ(readFile(chinese + "/播放.wav").size(), size_t(48 + 320 * 10));
    // Nothing but the finished files is left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(chinese))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"录音.amr", "播放.wav"}));
}

TEST(VoiceFrames, sample_layouts_of_a_speech_frame)
{
    struct Case {
        int channels;
        int bits;
        std::vector<uint8_t> firstItems; // the bytes of the first two frame positions
        size_t itemsRead;
        int16_t first;
        int16_t second;
    };
    const Case cases[] = {
        {1, 8, {0x00, 0xFF}, 160, 0, 32640},
        {2, 8, {0x80, 0x01, 0xFF, 0x00}, 320, 128 << 7, 32640},
        {1, 16, {0x34, 0x12, 0xFE, 0xFF}, 160, 0x1234, -2},
        // The mean of two channels, halved towards minus infinity, without overflow.
        {2, 16, {0xFD, 0xFF, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x7F}, 320, -2, 32767},
        {3, 16, {}, 0, 0, 0},
        {1, 24, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.bits));
        std::string bytes(size_t(c.channels * (c.bits / 8) * 160), '\0');
        std::copy(c.firstItems.begin(), c.firstItems.end(), bytes.begin());
        std::FILE* stream = std::tmpfile();
        ASSERT_TRUE(stream);
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        std::rewind(stream);
        voicefile::SpeechFrame speech{};
        EXPECT_EQ(voicefile::readPcmFrame(speech, stream, c.channels, c.bits), c.itemsRead);
        if (c.itemsRead) {
            EXPECT_EQ(speech[0], c.first);
            EXPECT_EQ(speech[1], c.second);
            // The next frame is not whole: no frame.
            std::fwrite("x", 1, 1, stream);
            std::fseek(stream, long(bytes.size()), SEEK_SET);
            EXPECT_EQ(voicefile::readPcmFrame(speech, stream, c.channels, c.bits), 0u);
        }
        std::fclose(stream);
    }
}

TEST(VoiceFrames, frame_sizes_of_the_eight_modes)
{
    const int sizes[] = {13, 14, 16, 18, 20, 21, 27, 32};
    for (int mode = 0; mode < 8; ++mode)
        EXPECT_EQ(voicefile::amrFrameSize(mode), sizes[mode]) << mode;
}
