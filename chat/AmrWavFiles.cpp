#include "chat/AmrWavFiles.h"

#include <cstring>
#include <memory>

#include <unistd.h>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

#include "foundation/LeftoverFiles.h"

namespace voicefile {

namespace {

struct FileClose {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileHandle = std::unique_ptr<std::FILE, FileClose>;

// A file written under a temporary name beside its place and renamed into place when whole, so
// that a conversion cut short never leaves a half-written voice file under the real name.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : m_path(path)
    {
        // Named by this process, so that a start after a kill removes it (LeftoverFiles.h).
        auto file = ns::createTemporaryFileBeside(path, nullptr);
        if (!file)
            return;
        m_temporary = std::move(file->path);
        m_stream.reset(::fdopen(file->fd, "w+b"));
        if (!m_stream)
            ::close(file->fd);
    }
    ~OutputFile()
    {
        if (m_stream) {
            m_stream.reset();
            ::unlink(m_temporary.c_str());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* stream() const { return m_stream.get(); }
    /// Closes the file and renames it into place; false when either fails.
    bool commit()
    {
        bool written = std::fflush(m_stream.get()) == 0 && !std::ferror(m_stream.get());
        written = std::fclose(m_stream.release()) == 0 && written;
        if (written && std::rename(m_temporary.c_str(), m_path.c_str()) == 0)
            return true;
        ::unlink(m_temporary.c_str());
        return false;
    }

private:
    std::string m_path;
    std::string m_temporary;
    FileHandle m_stream;
};

struct EncoderRelease {
    void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderRelease {
    void operator()(void* state) const { Decoder_Interface_exit(state); }
};

uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

void putLittleEndian(uint8_t* bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[i] = uint8_t(value >> (8 * i));
}

// The 4-byte id and the 32-bit size of a chunk header; false at the end of the file.
bool readChunkHeader(std::FILE* stream, char id[4], uint32_t& size)
{
    uint8_t header[8];
    if (std::fread(header, 1, sizeof header, stream) != sizeof header)
        return false;
    std::memcpy(id, header, 4);
    size = littleEndian32(header + 4);
    return true;
}

int modeOf(uint8_t header)
{
    return (header >> 3) & 0x0F;
}

} // namespace

int amrFrameSize(int mode)
{
    return int(amrModeBitRates.at(size_t(mode)) / 50.0 * 0.125 + 0.5) + 1;
}

void skipWavHeader(std::FILE* stream)
{
    uint8_t riff[12];
    if (std::fread(riff, 1, sizeof riff, stream) != sizeof riff)
        return;
    // The first chunk is the format chunk whatever its id; the caller states the layout, so
    // only its length matters: at least the 16 bytes of PCM's fields, else as long as it says
    // (the 18-byte form with an empty extension is as common as the 16- and 20-byte ones).
    char id[4];
    uint32_t size = 0;
    if (!readChunkHeader(stream, id, size))
        return;
    if (std::fseek(stream, long(size <= 16 ? 16 : size), SEEK_CUR) != 0)
        return;
    while (readChunkHeader(stream, id, size)) {
        if (std::memcmp(id, "data", 4) == 0)
            return;
        if (std::fseek(stream, long(size), SEEK_CUR) != 0)
            return;
    }
}

size_t readPcmFrame(SpeechFrame& speech, std::FILE* stream, int channels, int bitsPerSample)
{
    const size_t items = size_t(channels) * kSpeechFrameSamples;
    if (bitsPerSample == 8 && (channels == 1 || channels == 2)) {
        uint8_t bytes[2 * kSpeechFrameSamples];
        size_t read = std::fread(bytes, 1, items, stream);
        if (read < items)
            return 0;
        for (int i = 0; i < kSpeechFrameSamples; ++i)
            speech[size_t(i)] = int16_t(bytes[size_t(i * channels)] << 7);
        return read;
    }
    if (bitsPerSample == 16 && (channels == 1 || channels == 2)) {
        uint8_t bytes[2 * 2 * kSpeechFrameSamples];
        size_t read = std::fread(bytes, 2, items, stream);
        if (read < items)
            return 0;
        auto sample = [&](int index) {
            return int16_t(uint16_t(bytes[2 * index]) | uint16_t(bytes[2 * index + 1]) << 8);
        };
        for (int i = 0; i < kSpeechFrameSamples; ++i) {
            if (channels == 1)
                speech[size_t(i)] = sample(i);
            else
                speech[size_t(i)] = int16_t((int(sample(2 * i)) + int(sample(2 * i + 1))) >> 1);
        }
        return read;
    }
    return 0;
}

int convertWavFileToAmr(const std::string& wavPath, const std::string& amrPath, int channels,
                        int bitsPerSample)
{
    FileHandle wav(std::fopen(wavPath.c_str(), "rb"));
    if (!wav)
        return 0;
    OutputFile amr(amrPath);
    if (!amr.stream())
        return 0;
    std::fwrite(kAmrMagic, 1, kAmrMagicBytes, amr.stream());
    skipWavHeader(wav.get());

    std::unique_ptr<void, EncoderRelease> encoder(Encoder_Interface_init(0));
    if (!encoder)
        return 0;
    SpeechFrame speech{};
    CodedFrame coded{};
    int frames = 0;
    while (readPcmFrame(speech, wav.get(), channels, bitsPerSample) != 0) {
        int bytes = Encoder_Interface_Encode(encoder.get(), MR122, speech.data(), coded.data(), 0);
        if (bytes > 0)
            std::fwrite(coded.data(), 1, size_t(bytes), amr.stream());
        ++frames;
    }
    return amr.commit() ? frames : 0;
}

void writeWavHeader(std::FILE* stream, uint32_t frameCount)
{
    const uint32_t dataBytes = frameCount * kSpeechFrameSamples * 2;
    uint8_t header[kWavHeaderBytes] = {};
    std::memcpy(header, "RIFF", 4);
    putLittleEndian(header + 4, dataBytes + 40, 4);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    // A 20-byte format chunk: the 16 bytes of PCM's fields and 4 reserved zero bytes.
    putLittleEndian(header + 16, 20, 4);
    putLittleEndian(header + 20, 1, 2);     // PCM
    putLittleEndian(header + 22, 1, 2);     // channels
    putLittleEndian(header + 24, 8000, 4);  // sample rate
    putLittleEndian(header + 28, 16000, 4); // byte rate
    putLittleEndian(header + 32, 2, 2);     // block align
    putLittleEndian(header + 34, 16, 2);    // bits per sample
    std::memcpy(header + 40, "data", 4);
    putLittleEndian(header + 44, dataBytes, 4);
    std::fwrite(header, 1, sizeof header, stream);
}

FrameRead readFirstAmrFrame(std::FILE* stream, CodedFrame& frame, int& frameSize, uint8_t& header)
{
    std::memset(frame.data(), 0, 8);
    int byte = std::fgetc(stream);
    if (byte == EOF)
        return FrameRead::Cut;
    // Modes 8 to 15 (silence descriptors, reserved, no data) have no speech frame size, and the
    // file's frames are all read at the first frame's size.
    if (modeOf(uint8_t(byte)) >= int(amrModeBitRates.size()))
        return FrameRead::NoSpeech;
    header = uint8_t(byte);
    frameSize = amrFrameSize(modeOf(header));
    frame[0] = header;
    size_t rest = size_t(frameSize - 1);
    return std::fread(frame.data() + 1, 1, rest, stream) == rest ? FrameRead::Whole
                                                                 : FrameRead::Cut;
}

FrameRead readNextAmrFrame(std::FILE* stream, CodedFrame& frame, int frameSize, uint8_t header)
{
    std::memset(frame.data(), 0, 8);
    int byte = 0;
    while ((byte = std::fgetc(stream)) != EOF && uint8_t(byte) != header) {
    }
    if (byte == EOF)
        return FrameRead::Cut;
    frame[0] = header;
    size_t rest = size_t(frameSize - 1);
    return std::fread(frame.data() + 1, 1, rest, stream) == rest ? FrameRead::Whole
                                                                 : FrameRead::Cut;
}

int convertAmrFileToWav(const std::string& amrPath, const std::string& wavPath)
{
    FileHandle amr(std::fopen(amrPath.c_str(), "rb"));
    if (!amr)
        return 0;
    char magic[kAmrMagicBytes];
    if (std::fread(magic, 1, sizeof magic, amr.get()) != sizeof magic ||
        std::memcmp(magic, kAmrMagic, kAmrMagicBytes) != 0)
        return 0;
    OutputFile wav(wavPath);
    if (!wav.stream())
        return 0;
    writeWavHeader(wav.stream(), 0);

    std::unique_ptr<void, DecoderRelease> decoder(Decoder_Interface_init());
    if (!decoder)
        return 0;
    CodedFrame coded{};
    SpeechFrame speech{};
    uint8_t samples[2 * kSpeechFrameSamples];
    auto writeSpeech = [&] {
        for (int i = 0; i < kSpeechFrameSamples; ++i)
            putLittleEndian(samples + 2 * i, uint16_t(speech[size_t(i)]), 2);
        std::fwrite(samples, 1, sizeof samples, wav.stream());
    };

    int frameSize = 0;
    uint8_t header = 0;
    uint32_t frames = 0;
    // The first frame is decoded even when the file ends inside it: its missing bytes read as
    // zero. A first frame that carries no speech stops the conversion with no frame at all.
    if (readFirstAmrFrame(amr.get(), coded, frameSize, header) != FrameRead::NoSpeech) {
        Decoder_Interface_Decode(decoder.get(), coded.data(), speech.data(), 0);
        writeSpeech();
        frames = 1;
        coded.fill(0);
        speech.fill(0);
        while (frameSize > 0 &&
               readNextAmrFrame(amr.get(), coded, frameSize, header) == FrameRead::Whole) {
            Decoder_Interface_Decode(decoder.get(), coded.data(), speech.data(), 0);
            ++frames;
            writeSpeech();
            coded.fill(0);
            speech.fill(0);
        }
    }
    std::fseek(wav.stream(), 0, SEEK_SET);
    writeWavHeader(wav.stream(), frames);
    return wav.commit() ? int(frames) : 0;
}

} // namespace voicefile
