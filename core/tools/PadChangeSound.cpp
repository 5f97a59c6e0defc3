// Writes the sound of the pad-change reminder: a soft two-note chime, 16-bit PCM, mono, as a
// RIFF/WAVE file. The build runs it once and renames the result into the app bundle as
// "jingqi2.wav", so no binary sound is kept in the repository.
//
//     pad_change_sound <output.wav>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSampleRate = 22050;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBitsPerSample = 16;

struct Note {
    double frequency; // Hz
    double start;     // seconds from the beginning
    double length;    // seconds until it has died away
};

// A rising fifth, the second note starting while the first still rings.
constexpr Note kNotes[] = {
    {880.0, 0.0, 0.6},
    {1318.5, 0.2, 0.8},
};
// About a second, as a notification sound is: the second note has died away by then.
constexpr double kDuration = 1.0;
// Below full scale, so the two overlapping notes never clip.
constexpr double kPeak = 0.35;

std::vector<int16_t> chime()
{
    const size_t count = static_cast<size_t>(kDuration * kSampleRate);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double value = 0;
        for (const Note& note : kNotes) {
            const double local = t - note.start;
            if (local < 0 || local > note.length)
                continue;
            // A 5 ms attack avoids a click; the exponential decay is what makes it a bell.
            const double attack = std::min(1.0, local / 0.005);
            const double decay = std::exp(-6.0 * local / note.length);
            value += attack * decay * std::sin(2 * std::numbers::pi * note.frequency * local);
        }
        samples[i] = static_cast<int16_t>(std::lround(value * kPeak * 32767.0));
    }
    return samples;
}

void putLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::string waveFile(const std::vector<int16_t>& samples)
{
    const uint16_t blockAlign = kChannels * kBitsPerSample / 8;
    const uint32_t dataSize = static_cast<uint32_t>(samples.size()) * blockAlign;
    std::string out;
    out += "RIFF";
    putLittleEndian(out, 36 + dataSize, 4);
    out += "WAVE";
    out += "fmt ";
    putLittleEndian(out, 16, 4); // size of the PCM format chunk
    putLittleEndian(out, 1, 2);  // PCM
    putLittleEndian(out, kChannels, 2);
    putLittleEndian(out, kSampleRate, 4);
    putLittleEndian(out, kSampleRate * blockAlign, 4);
    putLittleEndian(out, blockAlign, 2);
    putLittleEndian(out, kBitsPerSample, 2);
    out += "data";
    putLittleEndian(out, dataSize, 4);
    for (int16_t sample : samples)
        putLittleEndian(out, static_cast<uint16_t>(sample), 2);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: pad_change_sound <output.wav>\n";
        return 2;
    }
    const std::string bytes = waveFile(chime());
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
        std::cerr << "pad_change_sound: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
