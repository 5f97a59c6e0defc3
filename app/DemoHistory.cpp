/*
 * Seeds one account on a local server with a demo history. It adds five ended cycles before the
 * current cycle start, then ovulation and daily records for the last ended cycle and the current
 * one. It also adds a feedback chat: a staff welcome, a photo when the bundle has one, a generated
 * voice message and a queued staff answer. Dates are worked as std::chrono days counted from the
 * current start, which currentStart puts a fixed number of days before today's midnight. The voice
 * message's files are written to the temporary directory and removed before they are returned
 * from.
 */
#include "app/DemoHistory.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <vector>

#include "app/LocalServer.h"
#include "chat/VoiceConverter.h"
#include "core/NSDate+Zol.h"
#include "devserver/CycleServer.h"
#include "devserver/FeedbackServer.h"
#include "devserver/OvulationServer.h"
#include "foundation/Bundle.h"
#include "foundation/Calendar.h"
#include "foundation/Format.h"
#include "foundation/Sandbox.h"
#include "foundation/TimeZone.h"

namespace {

using std::chrono::sys_days;

// The ended cycles, newest first: their lengths and their periods'.
constexpr std::array kCycleLengths{28, 30, 27, 29, 28};
// Index i of both arrays describes one cycle; index 0 is the cycle just before the current one.
constexpr std::array kPeriodLengths{5, 6, 5, 4, 5};

// One day of ovulation records: the day in its cycle and the four values.
struct RecordDay {
    // Days are counted from the cycle's start day, which is day 0.
    int day;
    const char* temperature;
    const char* mucus;
    const char* strip;
    const char* saliva;
};

// The last ended cycle's days (day 11 left out), and the current cycle's (day 2 left out).
constexpr std::array kEndedCycleDays{
    RecordDay{6, "36.35", "Dry", "N1", "spot"},
    RecordDay{7, "36.30", "Dry", "N1", "spot"},
    RecordDay{8, "36.40", "Sticky", "N2", "spot"},
    RecordDay{9, "36.35", "Creamy", "N2", "mix"},
    RecordDay{10, "36.30", "Creamy", "I1", "mix"},
    RecordDay{12, "36.25", "Watery", "P1", "leaf"},
    RecordDay{13, "36.20", "Egg White", "P2", "leaf"},
    RecordDay{14, "36.55", "Egg White", "P1", "leaf"},
    RecordDay{15, "36.70", "Sticky", "N1", "mix"},
    RecordDay{16, "36.75", "Dry", "N1", "spot"},
    RecordDay{17, "36.80", "Dry", "N2", "spot"},
};
// Records for days 0, 1 and 3 of the current cycle.
constexpr std::array kCurrentCycleDays{
    RecordDay{0, "36.50", "Dry", "N1", "spot"},
    RecordDay{1, "36.45", "Dry", "N1", "spot"},
    RecordDay{3, "36.40", "Sticky", "N2", "spot"},
};
// Daily records kept on the cycle server, for the record screens and the symptom graph: the
// day in its cycle, the record's key and its value as the app sends it.
struct DailyRecord {
    int day;
    const char* key;
    const char* value;
};
constexpr std::array kEndedCycleRecords{
    DailyRecord{1, "dysmenorrhea", "1"},     DailyRecord{2, "acne", "1"},
    DailyRecord{13, "diarrhoea", "1"},       DailyRecord{18, "temperature", "36.35"},
    DailyRecord{19, "has_sex", "1"},         DailyRecord{20, "temperature", "36.60"},
    DailyRecord{20, "cervical_mucus", "2"},  DailyRecord{22, "temperature", "36.75"},
    DailyRecord{23, "has_sex", "3"},         DailyRecord{24, "temperature", "36.80"},
    DailyRecord{24, "cervical_mucus", "4"},  DailyRecord{25, "has_sex", "5"},
    DailyRecord{26, "temperature", "36.70"}, DailyRecord{27, "fatigue", "1"},
};
constexpr std::array kCurrentCycleRecords{
    DailyRecord{0, "temperature", "36.50"},
    DailyRecord{0, "dysmenorrhea", "1"},
    DailyRecord{1, "temperature", "36.45"},
    DailyRecord{1, "has_sex", "7"},
    DailyRecord{1, "acne", "1"},
    DailyRecord{3, "temperature", "36.40"},
};
// The brand goes only with the strip records.
constexpr const char* kStripBrand = "乐孕";
constexpr const char* kStaffWelcome = "您好，欢迎使用Pelloquin！有任何使用问题都可以在这里留言。";
// The user's earlier photo and voice message, sent from another device an hour after the
// welcome: the photo is on the server only, the voice message lasts two seconds (the chat
// gives a voice message's length in milliseconds).
constexpr const char* kEarlierPhoto = "girl";
constexpr int kVoiceSeconds = 2;
constexpr int kVoiceSampleRate = 8000;
constexpr double kVoicePitch = 220;
constexpr double kVoiceLoudness = 6000;
// Message times are whole seconds since 1970, so an hour is 3600 of them.
constexpr long long kHour = 60 * 60;

std::optional<std::string> fileBytes(const std::filesystem::path& path)
{
    // Reads the whole file in binary; none when it cannot be opened.
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Lowest byte first: 0x1F40 written with two bytes appends 0x40, then 0x1F.
void appendLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        out.push_back(static_cast<char>((value >> (8 * index)) & 0xff));
}

// A short voice message as the chat uploads one: a hummed tone, recorded as a WAV file and
// coded to AMR by the chat's own converter. None when it cannot be coded.
std::optional<std::string> hummedVoiceMessage()
{
    // 2 s at 8000 Hz gives 16000 samples of 16 bits, which is 32000 data bytes. The RIFF size is
    // 36 + 32000 = 32036, the file length less its first eight bytes.
    const int samples = kVoiceSeconds * kVoiceSampleRate;
    std::string wav = "RIFF";
    appendLittleEndian(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    appendLittleEndian(wav, 16, 4);
    appendLittleEndian(wav, 1, 2); // linear PCM
    appendLittleEndian(wav, 1, 2); // one channel
    appendLittleEndian(wav, kVoiceSampleRate, 4);
    // Byte rate 8000 × 2 = 16000, block size 2 bytes, 16 bits per sample.
    appendLittleEndian(wav, kVoiceSampleRate * 2, 4);
    appendLittleEndian(wav, 2, 2);
    appendLittleEndian(wav, 16, 2);
    wav += "data";
    appendLittleEndian(wav, samples * 2, 4);
    for (int index = 0; index < samples; ++index) {
        const double time = static_cast<double>(index) / kVoiceSampleRate;
        // A tone that swells and fades, as a short hum does.
        const double envelope = std::sin(std::numbers::pi * time / kVoiceSeconds);
        const auto sample = static_cast<int16_t>(
            kVoiceLoudness * envelope * std::sin(2 * std::numbers::pi * kVoicePitch * time));
        // The signed sample is written as its 16-bit two's-complement pattern, so -1 becomes 0xFF
        // 0xFF.
        appendLittleEndian(wav, static_cast<uint16_t>(sample), 2);
    }
    const std::filesystem::path folder = ns::Sandbox::temporaryDirectory();
    const std::filesystem::path wavPath = folder / "demo-voice.wav";
    const std::filesystem::path amrPath = folder / "demo-voice.amr";
    std::optional<std::string> amr;
    {
        // The unnamed stream closes at the end of this block, so the file is complete before the
        // converter reads it.
        std::ofstream(wavPath, std::ios::binary) << wav;
    }
    // Only a zero return is taken as success; otherwise the voice message is left out.
    if (VoiceConverter::wavToAmr(wavPath.string(), amrPath.string()) == 0)
        amr = fileBytes(amrPath);
    // Removal errors are ignored, so cleanup does not throw and a file that was never made causes
    // no failure.
    std::error_code ignored;
    std::filesystem::remove(wavPath, ignored);
    std::filesystem::remove(amrPath, ignored);
    return amr;
}

sys_days dayOf(ns::Date date)
{
    // Fields are read in the default time zone; any missing field falls back to its 1970-01-01
    // part.
    ns::Calendar calendar(ns::TimeZone::defaultTimeZone());
    using ns::CalendarUnit;
    ns::DateComponents fields =
        calendar.components(CalendarUnit::year | CalendarUnit::month | CalendarUnit::day, date);
    return sys_days(std::chrono::year_month_day(
        std::chrono::year(fields.year.value_or(1970)),
        std::chrono::month(static_cast<unsigned>(fields.month.value_or(1))),
        std::chrono::day(static_cast<unsigned>(fields.day.value_or(1)))));
}

std::string text(sys_days day)
{
    // Zero-padded, e.g. 2024-03-07.
    std::chrono::year_month_day fields(day);
    return ns::format("%04d-%02u-%02u", static_cast<int>(fields.year()),
                      static_cast<unsigned>(fields.month()), static_cast<unsigned>(fields.day()));
}

template <size_t N>
void storeRecords(devserver::OvulationServer& records, const std::string& token, sys_days start,
                  const std::array<RecordDay, N>& days)
{
    // Each day gives four records with the same date; only the strip record carries a brand.
    for (const RecordDay& day : days) {
        const std::string date = text(start + std::chrono::days(day.day));
        records.store(token, {"tem", date, day.temperature, ""});
        records.store(token, {"neck", date, day.mucus, ""});
        records.store(token, {"hormone", date, day.strip, kStripBrand});
        records.store(token, {"saliva", date, day.saliva, ""});
    }
}

template <size_t N>
void storeDailyRecords(devserver::CycleServer& cycles, const std::string& token, sys_days start,
                       const std::array<DailyRecord, N>& records)
{
    for (const DailyRecord& record : records)
        cycles.addRecord(token, start + std::chrono::days(record.day), record.key, record.value);
}

} // namespace

ns::Date DemoHistory::currentStart(ns::Date today)
{
    return zol::dateByAddingDay(zol::startOfDay(today), -kCurrentStartDaysAgo);
}

void DemoHistory::seed(LocalServer& server, const std::string& token, ns::Date today)
{
    // The starts are counted back from the current start: starts[0] is 28 days before it,
    // starts[1] 58 days, and so on to starts[4] at 142 days.
    const sys_days current = dayOf(currentStart(today));
    sys_days start = current;
    std::array<sys_days, kCycleLengths.size()> starts{};
    for (size_t index = 0; index < kCycleLengths.size(); ++index) {
        start -= std::chrono::days(kCycleLengths[index]);
        starts[index] = start;
    }
    // Oldest first, as they were once entered.
    for (size_t index = kCycleLengths.size(); index-- > 0;)
        server.cycleServer().addPeriod(token, starts[index], kPeriodLengths[index],
                                       kCycleLengths[index]);

    // The ended cycle's records go with starts[0], the 28-day cycle; their days reach 27, which
    // stays within it.
    storeRecords(server.ovulationServer(), token, starts[0], kEndedCycleDays);
    storeRecords(server.ovulationServer(), token, current, kCurrentCycleDays);
    storeDailyRecords(server.cycleServer(), token, starts[0], kEndedCycleRecords);
    storeDailyRecords(server.cycleServer(), token, current, kCurrentCycleRecords);

    devserver::FeedbackMessage welcome;
    welcome.fromUser = false;
    welcome.content = kStaffWelcome;
    // The welcome is dated 24 hours before today's instant, in whole seconds.
    welcome.time = static_cast<long long>(today.timeIntervalSince1970()) - 24 * 60 * 60;
    server.feedbackServer().addMessage(token, welcome);
    // The photo is added only when the bundle has the resource and it can be read.
    if (auto path = ns::Bundle::mainBundle()->pathForResource(kEarlierPhoto, "png")) {
        if (auto png = fileBytes(*path)) {
            devserver::FeedbackMessage photo;
            photo.type = "image";
            photo.time = welcome.time + kHour;
            server.feedbackServer().addMessage(token, photo, *png);
        }
    }
    if (auto amr = hummedVoiceMessage()) {
        devserver::FeedbackMessage voice;
        voice.type = "music";
        voice.time = welcome.time + kHour + 60;
        // The length is in milliseconds: "2000".
        voice.voiceLength = std::to_string(kVoiceSeconds * 1000);
        server.feedbackServer().addMessage(token, voice, *amr);
    }
    server.feedbackServer().queueStaffAnswer(token, kStaffAnswer);
}
