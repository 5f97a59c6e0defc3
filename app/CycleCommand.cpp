/*
 * Implements the cycle command. It reads three flags into a start date, a period and a cycle
 * length. On start it saves the demo token and uploads a new period through
 * UploadMenstruationService, with itself as weak delegate. An accepted upload is stored and
 * followed by a download of the current cycle. The download's callbacks end the command:
 * getMenstruation prints a report and succeeds, while every other outcome finishes with a one-line
 * error. finish passes the result on only once. The report shows the stored fields, this month as
 * a text calendar built from the service's day types, and the forecasts the service appends to the
 * cycle list.
 */
#include "app/CycleCommand.h"

#include <charconv>

#include "core/BrimolaSetting.h"
#include "core/MenstruationObject.h"
#include "core/MenstruationService.h"
#include "core/NSDate+Zol.h"
#include "core/NSString+Zol.h"
#include "core/OneValueSettings.h"
#include "core/Utility.h"
#include "devserver/CycleServer.h"
#include "foundation/Calendar.h"
#include "foundation/Format.h"

namespace {

constexpr const char* kDayFormat = "yyyy-MM-dd";
constexpr const char* kMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// Optional date as yyyy-MM-dd, or "(none)", so a record field that is absent still prints a value.
std::string day(const std::optional<ns::Date>& date)
{
    return date ? zol::formatTo(*date, kDayFormat) : std::string("(none)");
}

// Optional number as decimal text, or "(none)" when absent.
std::string number(const MenstruationObject::Number& value)
{
    return value ? std::to_string(*value) : std::string("(none)");
}

// What the home screen offers for a cycle status.
std::string statusMeaning(int64_t status)
{
    // Codes 21001 and 21003, and any other unlisted code from 21000 up, fall to "offer to update
    // the end date"; anything below 21000, including the 0 printed for a missing status, is "not a
    // cycle status".
    switch (status) {
    case 21000: return "default";
    case 21002: return "period overdue";
    case 21004: return "ask for the period end date";
    case 21005: return "offer to adjust the end date";
    case 21006: return "nothing to update";
    case 21007: return "offer to update the start date";
    case 21008: return "offer and ask for the start date";
    default: return status >= 21000 ? "offer to update the end date" : "not a cycle status";
    }
}

// "--name value" or "--name=value": the value, advancing `index` past it; none when `argument`
// is another flag. Sets `missing` when the flag has no value.
std::optional<std::string> flagValue(const std::vector<std::string>& arguments, size_t& index,
                                     std::string_view name, bool& missing)
{
    // Any next argument is taken as the value, even an empty one or another flag: "--period
    // --cycle" gives "--cycle" as the period, which dayCount then refuses.
    const std::string& argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            missing = true;
            return std::nullopt;
        }
        return arguments[++index];
    }
    // The '=' check stops "--periodic" from matching "--period"; "--period=" passes it and yields
    // an empty value, which the caller refuses.
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

std::optional<int> dayCount(std::string_view text)
{
    int value = 0;
    // from_chars needs the whole text to be digits in range: "28" gives 28, while "28d" fails the
    // end check and "0" or "366" fail the range. A number too large for int fails with an error
    // code.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > CycleCommand::kMaximumDays)
        return std::nullopt;
    return value;
}

} // namespace

CycleCommand::CycleCommand(std::ostream& out) : m_out(out) {}

std::optional<std::string> CycleCommand::parseArguments(const std::vector<std::string>& arguments)
{
    // flagValue may move index onto a consumed value, so ++index steps to the next flag; a
    // repeated flag takes its last value.
    for (size_t index = 0; index < arguments.size(); ++index) {
        bool missing = false;
        if (auto start = flagValue(arguments, index, "--start", missing)) {
            m_startDate = zol::toDateWithFormat(*start, kDayFormat);
            // The round trip refuses any text whose parsed date formats back differently, such as
            // "2024-2-5" formatting as "2024-02-05".
            if (!m_startDate || zol::formatTo(*m_startDate, kDayFormat) != *start)
                return ns::format("--start: expected a date as yyyy-MM-dd, got \"%s\"", *start);
        } else if (auto period = flagValue(arguments, index, "--period", missing)) {
            auto days = dayCount(*period);
            if (!days)
                return ns::format("--period: expected a whole number of days from 1 to %d, got "
                                  "\"%s\"",
                                  kMaximumDays, *period);
            m_period = *days;
        } else if (auto cycle = flagValue(arguments, index, "--cycle", missing)) {
            auto days = dayCount(*cycle);
            if (!days)
                return ns::format("--cycle: expected a whole number of days from 1 to %d, got "
                                  "\"%s\"",
                                  kMaximumDays, *cycle);
            m_cycle = *days;
        } else if (missing) {
            return ns::format("%s: a value is missing", arguments[index]);
        } else {
            return ns::format("cycle: unknown argument \"%s\"", arguments[index]);
        }
    }
    return std::nullopt;
}

ns::Date CycleCommand::startDate() const
{
    // Without --start the date is taken on each call, so the upload and the report each use
    // today's midnight at their own moment.
    return m_startDate.value_or(zol::todayMidnight());
}

void CycleCommand::start(Finish finish)
{
    // Stored before the upload begins, because the delegate callbacks that reach finish come from
    // that upload.
    m_finish = std::move(finish);
    // Logging in: the stand-in server knows the demo user by this token.
    BrimolaToken::getFromSystem().setValueAndSave(std::string(devserver::kDemoToken));
    // The service holds the command only weakly, so the command must be owned by a shared_ptr;
    // otherwise weak_from_this is empty.
    auto upload = std::make_shared<UploadMenstruationService>(weak_from_this());
    upload->newWithStartDate(startDate(), m_period, m_cycle, UploadMenstruationService::kStateNew);
}

void CycleCommand::uploadService(UploadMenstruationService&, const std::optional<ns::Error>& error)
{
    // With no error object the request itself got through, but the reply was not an acceptance.
    finish(error ? "the upload failed: " + error->localizedDescription()
                 : std::string("the server refused the upload"));
}

// There is no screen here, so the spinner and HUD callbacks are left empty.
void CycleCommand::showMessageWithSpinner(const std::optional<std::string>&) {}

void CycleCommand::dismissHud() {}

void CycleCommand::uploadService(UploadMenstruationService&, const ns::Dictionary& succeed)
{
    // As the screens do with an accepted upload: store the reply, then the app fetches the
    // current cycle as it does on becoming active.
    Utility::parseAndSaveMenstruation(succeed);
    // The download's result comes back through getMenstruation, DownloadMenstruationError or
    // noMenstruationData, each of which finishes the command.
    std::make_shared<DownloadMenstruationService>(weak_from_this())->request();
}

void CycleCommand::DownloadMenstruationError(const ns::Error& error)
{
    finish("the download failed: " + error.localizedDescription());
}

void CycleCommand::getMenstruation()
{
    // Reads the record the download saved in the shared service, not a reply passed in.
    auto record = MenstruationService::sharedMenstruationService()->getSystemMenEx();
    if (!record) {
        finish("the download stored no cycle record");
        return;
    }
    printReport(*record);
    finish(std::nullopt);
}

void CycleCommand::noMenstruationData()
{
    finish("the server has no period for this account");
}

void CycleCommand::finish(std::optional<std::string> error)
{
    // A call before start, or after the first finish, finds m_finish empty and does nothing, so
    // each callback may call finish freely.
    if (!m_finish)
        return;
    if (error) {
        // One line: the platform's error texts may carry line breaks.
        for (char& c : *error) {
            if (c == '\n' || c == '\r')
                c = ' ';
        }
    }
    // The callback is moved out and cleared before it runs, so a finish reached from inside it is
    // dropped.
    auto finish = std::move(m_finish);
    m_finish = nullptr;
    finish(std::move(error));
}

void CycleCommand::printReport(const MenstruationObject& record) const
{
    auto& out = m_out;
    out << "Server: " << BrimolaSetting::sharedSetting()->serverUrl().value_or("(none)") << "\n";
    out << ns::format("Uploaded a new period: start %s, period %d days, cycle %d days\n\n",
                      day(startDate()), m_period, m_cycle);

    out << "Stored cycle record (\"" << MenstruationObject::kUserDefaultsKey << "\")\n";
    // A missing status prints as 0, which statusMeaning calls "not a cycle status".
    int64_t status = record.status().value_or(0);
    std::string clock = "(none)";
    // The clock segments are joined with ", ", and the label gives the order in which the segments
    // are read.
    if (auto segments = record.clockData()) {
        clock.clear();
        for (const ns::Value& segment : *segments)
            clock += (clock.empty() ? "" : ", ") + segment.stringValue();
        clock += "  (period, safe, ovulation window, safe)";
    }
    const std::pair<const char*, std::string> fields[] = {
        {"startDate", day(record.startDate())},
        {"bloodDuration", number(record.bloodDuration()) + " days"},
        {"cycle", number(record.cycle()) + " days"},
        {"state", number(record.state())},
        {"status", ns::format("%lld (%s)", static_cast<long long>(status), statusMeaning(status))},
        {"currentIndex", number(record.currentIndex())},
        {"clockData", clock},
        {"pickerAvailable",
         day(record.pickerAvailableBegin()) + " to " + day(record.pickerAvailableEnd())},
        {"expectedPeriodEndDate", day(record.expectedPeriodEndDate())},
        {"expectedCycleEndDate", day(record.expectedCycleEndDate())},
        {"cycleEndDate", day(record.cycleEndDate())},
    };
    for (const auto& [name, value] : fields)
        out << ns::format("  %-22s %s\n", name, value);

    // The current cycle and its two forecasts, as the month calendars draw them.
    MenArray cycles{std::make_shared<MenstruationObject>(record)};
    const auto& service = MenstruationService::sharedMenstruationService();
    service->forcastMenstruation(cycles);

    ns::Date today = zol::todayMidnight();
    int year = zol::yearValue(today);
    int month = zol::monthValue(today);
    // Day types are looked up by day of month as text, from "1" up to the month's length; a value
    // other than the three known types leaves the cell unmarked.
    ns::Dictionary types = service->dataForYear(year, month, cycles);
    out << ns::format("\n%s %d   (* period  + ovulation window  . safe day  [ ] today)\n",
                      kMonthNames[month - 1], year);
    out << " Su   Mo   Tu   We   Th   Fr   Sa\n";
    ns::Date first = zol::firstDayInMonth(today);
    // Weekday 1 is Sunday; the first row starts with blanks up to the first day.
    int column = ns::Calendar().component(ns::CalendarUnit::weekday, first) - 1;
    std::string row(static_cast<size_t>(column) * 5, ' ');
    int days = zol::dayNumOfMonthIn(today);
    for (int dayOfMonth = 1; dayOfMonth <= days; ++dayOfMonth) {
        char marker = ' ';
        switch (types.get(std::to_string(dayOfMonth)).integerValue()) {
        case MenstruationObject::kPeriodDay: marker = '*'; break;
        case MenstruationObject::kOvulationDay: marker = '+'; break;
        case MenstruationObject::kSafeDay: marker = '.'; break;
        default: break;
        }
        bool isToday = dayOfMonth == zol::dayValue(today);
        row += ns::format(isToday ? "[%2d%c]" : " %2d%c ", dayOfMonth, marker);
        // A row ends after Saturday or on the month's last day; trailing blanks are trimmed, so no
        // row ends in padding.
        if (++column == 7 || dayOfMonth == days) {
            while (!row.empty() && row.back() == ' ')
                row.pop_back();
            out << row << "\n";
            row.clear();
            column = 0;
        }
    }

    out << "\nForecast cycles\n";
    // Index 0 is the stored current cycle, so only the appended forecasts are listed.
    for (size_t index = 1; index < cycles.size(); ++index) {
        const MenstruationObject& forecast = *cycles[index];
        // Each forecast is expected to carry a start date, a calculated end date and a blood end
        // date, since all three are dereferenced unchecked.
        ns::Date start = *forecast.startDate();
        std::string ovulation = "none";
        if (auto from = forecast.ovulationStartDate(), to = forecast.ovulationEndDate();
            from && to && *to > *from)
            ovulation = day(from) + " to " + day(zol::dateByAddingDay(*to, -1));
        out << ns::format("  %zu. %s to %s: period %s to %s, ovulation window %s\n", index,
                          day(start), day(zol::dateByAddingDay(*forecast.calculatedEndDate(), -1)),
                          day(start), day(zol::dateByAddingDay(*forecast.bloodEndDate(), -1)),
                          ovulation);
    }
}
