#pragma once

// What the app and its PAC helper program (quorvane-pac) say to each other over the socket the
// helper finds at descriptor kHelperSocket. Every message is a frame: the payload's length
// (4 bytes, little-endian), a kind byte, then the payload. The app sends the script once, then
// one question at a time; the helper answers each question with one frame. Each side refuses a
// frame longer than the limit of its kind, so neither can make the other hold more than that.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace cf::pachelper {

/// The helper's end of the socket, in the helper.
inline constexpr int kHelperSocket = 3;

enum class FrameKind : uint8_t {
    /// App to helper, first and once: the script's text.
    Script = 'S',
    /// App to helper: a question (below).
    Question = 'Q',
    /// Helper to app: FindProxyForURL's answer, as text.
    Answer = 'A',
    /// Helper to app: the script failed; the payload says how.
    Failed = 'F',
    /// Helper to app: the script ran past its time limit and was stopped (no payload).
    TimedOut = 'T',
};

inline constexpr size_t kFrameHeaderSize = 5;
/// A script larger than this is not run: its interpreter's memory (32 MiB) could not hold it
/// compiled.
inline constexpr uint32_t kMaxScriptSize = 16u << 20;
/// A question carries a URL and its host; longer URLs than this are not asked about.
inline constexpr uint32_t kMaxQuestionSize = 1u << 20;
/// Answers and failure messages: a proxy list is a line, a message a few of them.
inline constexpr uint32_t kMaxReplySize = 64u << 10;
/// The longest limit a question may give its script: a day. A question with a longer one is not
/// read, and the helper quits.
inline constexpr double kMaxQuestionSeconds = 86400;

/// The limit on the payload of a frame of `kind`; 0 for a kind that is not one of the above.
inline uint32_t maxPayloadSize(uint8_t kind)
{
    switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Script: return kMaxScriptSize;
    case FrameKind::Question: return kMaxQuestionSize;
    case FrameKind::Answer:
    case FrameKind::Failed:
    case FrameKind::TimedOut: return kMaxReplySize;
    }
    return 0;
}

inline void appendUInt32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

inline uint32_t readUInt32(std::string_view in)
{
    uint32_t value = 0;
    for (int index = 3; index >= 0; --index)
        value = (value << 8) | static_cast<unsigned char>(in[index]);
    return value;
}

/// Appends a frame of `kind` with `payload` to `out`.
inline void appendFrame(std::string& out, FrameKind kind, std::string_view payload)
{
    appendUInt32(out, static_cast<uint32_t>(payload.size()));
    out.push_back(static_cast<char>(kind));
    out.append(payload);
}

/// A question: FindProxyForURL(url, host), with the time the date and time helpers take as now
/// (the app's clock and time zone, which tests may set) and how long the script may run.
struct Question {
    double now = 0;
    int32_t secondsFromGMT = 0;
    double seconds = 5;
    std::string url;
    std::string host;
};

/// The payload of a question: now and seconds as the bits of IEEE doubles, the offset, the
/// URL's length (kQuestionFixedSize bytes so far), the URL, then the host (the rest).
inline constexpr size_t kQuestionFixedSize = 8 + 4 + 8 + 4;

inline std::string encodeQuestion(const Question& question)
{
    std::string out;
    auto appendDouble = [&](double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        appendUInt32(out, static_cast<uint32_t>(bits));
        appendUInt32(out, static_cast<uint32_t>(bits >> 32));
    };
    appendDouble(question.now);
    appendUInt32(out, static_cast<uint32_t>(question.secondsFromGMT));
    appendDouble(question.seconds);
    appendUInt32(out, static_cast<uint32_t>(question.url.size()));
    out.append(question.url);
    out.append(question.host);
    return out;
}

/// The question of a payload; none when it is not one.
inline std::optional<Question> decodeQuestion(std::string_view in)
{
    if (in.size() < kQuestionFixedSize)
        return std::nullopt;
    auto readDouble = [&](size_t at) {
        uint64_t bits = readUInt32(in.substr(at)) | uint64_t(readUInt32(in.substr(at + 4))) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    Question question;
    question.now = readDouble(0);
    question.secondsFromGMT = static_cast<int32_t>(readUInt32(in.substr(8)));
    question.seconds = readDouble(12);
    const uint32_t urlSize = readUInt32(in.substr(20));
    // The clock's now as a date of this era, and a limit of at most a day.
    if (urlSize > in.size() - kQuestionFixedSize || !(std::fabs(question.now) < 1e11) ||
        !(question.seconds > 0 && question.seconds <= kMaxQuestionSeconds))
        return std::nullopt;
    question.url = std::string(in.substr(kQuestionFixedSize, urlSize));
    question.host = std::string(in.substr(kQuestionFixedSize + urlSize));
    return question;
}

} // namespace cf::pachelper
