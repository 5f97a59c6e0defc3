#include "chat/VoiceConverter.h"

#include "chat/AmrWavFiles.h"

int VoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath)
{
    // The recorder writes one channel of 16 bits; the file's own format chunk is not consulted.
    return voicefile::convertWavFileToAmr(wavPath, amrSavePath, 1, 16) > 0 ? 0 : 1;
}

int VoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath)
{
    return voicefile::convertAmrFileToWav(amrPath, wavSavePath) > 0 ? 1 : 0;
}
