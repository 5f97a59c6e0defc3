#pragma once

// VoiceConverter is the feedback chat's entry to its voice files: a recorded WAV file (one
// channel, 16 bits, 8000 Hz) into the AMR file that is uploaded, and an AMR file into the WAV
// file that is played. Both run synchronously on the calling thread; paths are UTF-8.

#include <string>

class VoiceConverter {
public:
    VoiceConverter() = delete;

    /// 0 when at least one frame was written, 1 when none was.
    static int wavToAmr(const std::string& wavPath, const std::string& amrSavePath);
    /// 1 when at least one frame was written, 0 when none was.
    static int amrToWav(const std::string& amrPath, const std::string& wavSavePath);
};
