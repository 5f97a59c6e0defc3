/*
 * Reads the fields of server replies: the status code that decides success or no data, and the
 * list of cycles turned into cycle records. Values of an unexpected kind become absent rather than
 * failing the parse.
 */
#include "core/NSDictionary+request.h"

#include "core/MenstruationObject.h"
#include "core/NSString+Zol.h"

namespace request {

namespace {

constexpr const char* kMenstruationsKey = "menstruations";
constexpr const char* kStartDateKey = "start_date";
constexpr const char* kCycleLengthKey = "cycle_length";
constexpr const char* kPeriodLengthKey = "period_length";
constexpr const char* kDateFormat = "yyyy-MM-dd";

// A number or a text read as an integer; none for anything else.
std::optional<int64_t> integerOf(const ns::Value& value)
{
    // Numeric text is accepted as well, since a reply may send lengths either way.
    if (value.isNumber() || value.isString())
        return value.integerValue();
    return std::nullopt;
}

std::optional<ns::Date> dateOf(const ns::Value& value)
{
    // Only text in the "yyyy-MM-dd" pattern becomes a date; any other kind of value gives no date.
    if (const std::string* text = value.ifString())
        return zol::toDateWithFormat(*text, kDateFormat);
    return std::nullopt;
}

} // namespace

std::optional<int64_t> status(const ns::Dictionary& reply)
{
    const ns::Value* value = reply.find(kStatusKey);
    return value ? integerOf(*value) : std::nullopt;
}

bool requestSucceed(const ns::Dictionary& reply)
{
    auto code = status(reply);
    // Succeeds on the plain success code or on any code at or above kCycleStatusDefault; a reply
    // with no readable status always fails.
    return code && (*code == kStatusSuccess || *code > kCycleStatusDefault - 1);
}

bool requestSucceed(const ns::Value& reply)
{
    const ns::Dictionary* dictionary = reply.ifDictionary();
    return dictionary && requestSucceed(*dictionary);
}

bool noData(const ns::Dictionary& reply)
{
    // A missing status compares unequal, so it is never taken as no data.
    return status(reply) == kStatusNoData;
}

bool noData(const ns::Value& reply)
{
    const ns::Dictionary* dictionary = reply.ifDictionary();
    return dictionary && noData(*dictionary);
}

MenArray parseMenstruation(const ns::Dictionary& reply)
{
    MenArray result;
    const ns::Value menstruations = reply.get(kMenstruationsKey);
    const ns::Array* list = menstruations.ifArray();
    if (!list)
        return result;
    result.reserve(list->size());
    for (const ns::Value& entry : *list) {
        const ns::Dictionary* fields = entry.ifDictionary();
        // Entries that are not dictionaries are dropped, so the result can be shorter than the
        // reply's list.
        if (!fields)
            continue;
        auto menstruation = std::make_shared<MenstruationObject>();
        // Missing or unreadable fields leave the record's field empty, and later date arithmetic
        // counts an empty length as 0.
        menstruation->setStartDate(dateOf(fields->get(kStartDateKey)));
        menstruation->setCycle(integerOf(fields->get(kCycleLengthKey)));
        menstruation->setBloodDuration(integerOf(fields->get(kPeriodLengthKey)));
        result.push_back(std::move(menstruation));
    }
    return result;
}

} // namespace request
