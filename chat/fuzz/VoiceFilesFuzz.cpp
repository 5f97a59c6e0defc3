// libFuzzer target for the chat's voice files: any bytes taken as a recorded WAV file into an AMR
// file, and as a downloaded AMR file into a WAV file. Any file must be converted or refused
// without a crash, a leak, undue time or undefined behaviour. An AMR file made is the magic and
// whole 12.2 kbit/s frames, and converts back to a WAV file of as many frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "chat/AmrWavFiles.h"
#include "chat/VoiceConverter.h"
#include "foundation/fuzz/FuzzSupport.h"

namespace {

// One folder a process: libFuzzer's -jobs run several processes side by side.
const std::string& folder()
{
    static const std::string path = [] {
        std::string made = std::filesystem::temp_directory_path().string() +
                           "/quorvane-fuzz-voice-" + std::to_string(::getpid());
        std::filesystem::create_directories(made);
        return made;
    }();
    return path;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string littleEndian(uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(value >> (8 * i));
    return bytes;
}

// A 16-bit mono WAV file of a 440 Hz tone, as the converter's tests make theirs.
std::string toneWav(int count)
{
    std::string samples;
    for (int i = 0; i < count; ++i) {
        auto sample = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / 8000.0));
        samples += littleEndian(uint16_t(sample), 2);
    }
    std::string format = littleEndian(1, 2) + littleEndian(1, 2) + littleEndian(8000, 4) +
                         littleEndian(16000, 4) + littleEndian(2, 2) + littleEndian(16, 2);
    std::string body = "WAVEfmt " + littleEndian(16, 4) + format + "data" +
                       littleEndian(uint32_t(samples.size()), 4) + samples;
    return "RIFF" + littleEndian(uint32_t(body.size()), 4) + body;
}

} // namespace

std::vector<std::string> fuzzSeeds()
{
    std::string wav = toneWav(480);
    writeFile(folder() + "/seed.wav", wav);
    VoiceConverter::wavToAmr(folder() + "/seed.wav", folder() + "/seed.amr");
    return {wav, readFile(folder() + "/seed.amr"), "#!AMR\n", "RIFF\x24\0\0\0WAVEfmt "};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = folder() + "/input";
    const std::string amr = folder() + "/out.amr";
    const std::string wav = folder() + "/out.wav";
    writeFile(input, fuzz::bytesOf(data, size));

    std::filesystem::remove(amr);
    if (VoiceConverter::wavToAmr(input, amr) == 0) {
        std::string made = readFile(amr);
        constexpr size_t kFrame = 32; // a 12.2 kbit/s frame with its header byte
        fuzz::check(made.compare(0, 6, "#!AMR\n") == 0 && made.size() > 6 &&
                    (made.size() - 6) % kFrame == 0);
        int frames = voicefile::convertAmrFileToWav(amr, wav);
        fuzz::check(frames == int((made.size() - 6) / kFrame));
    }

    std::filesystem::remove(wav);
    int frames = voicefile::convertAmrFileToWav(input, wav);
    fuzz::check(frames >= 0);
    if (frames > 0) {
        std::string made = readFile(wav);
        fuzz::check(made.size() >= 44 && made.compare(0, 4, "RIFF") == 0);
    }
    return 0;
}
