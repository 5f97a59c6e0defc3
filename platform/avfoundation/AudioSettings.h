#pragma once

// The keys and values of the settings dictionary a recorder is made with.

#include <cstdint>

namespace av {

/// The format to write (a four-character code); only linear PCM is written.
inline constexpr const char* kFormatIDKey = "AVFormatIDKey";
/// Samples a second, a number (a whole number of hertz).
inline constexpr const char* kSampleRateKey = "AVSampleRateKey";
inline constexpr const char* kNumberOfChannelsKey = "AVNumberOfChannelsKey";
/// 8, 16, 24 or 32.
inline constexpr const char* kLinearPCMBitDepthKey = "AVLinearPCMBitDepthKey";
/// WAV files hold little-endian integers: YES for either is refused.
inline constexpr const char* kLinearPCMIsBigEndianKey = "AVLinearPCMIsBigEndianKey";
inline constexpr const char* kLinearPCMIsFloatKey = "AVLinearPCMIsFloatKey";
/// The encoder's quality (kAudioQuality...); kept, but linear PCM has no quality to choose.
inline constexpr const char* kEncoderAudioQualityKey = "AVEncoderAudioQualityKey";

/// 'lpcm'.
inline constexpr int64_t kAudioFormatLinearPCM = 0x6C70636D;

/// Values of kEncoderAudioQualityKey.
inline constexpr int64_t kAudioQualityMin = 0;
inline constexpr int64_t kAudioQualityLow = 0x20;
inline constexpr int64_t kAudioQualityMedium = 0x40;
inline constexpr int64_t kAudioQualityHigh = 0x60;
inline constexpr int64_t kAudioQualityMax = 0x7F;

/// What a recorder writes when its settings leave a key out.
inline constexpr double kDefaultSampleRate = 44100;
inline constexpr int kDefaultNumberOfChannels = 2;
inline constexpr int kDefaultBitDepth = 16;

} // namespace av
