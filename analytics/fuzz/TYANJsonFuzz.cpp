// libFuzzer target for the analytics client's JSON reader, which reads the replies of the online
// configuration and house-ad services. Any bytes must be read or refused without a crash, a leak
// or undefined behaviour; a refusal leaves a trace of known codes, each error pointing to the one
// before it. What is read must write and read back to an equal value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "analytics/Json/TYANJsonParser.h"
#include "analytics/Json/TYANJsonWriter.h"
#include "foundation/Error.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkTrace(const TYANJsonBase& base)
{
    ns::Value trace = base.errorTrace();
    check(trace.isArray() && !trace.asArray().empty());
    std::shared_ptr<ns::Error> previous;
    for (const ns::Value& item : trace.asArray()) {
        auto error = item.asObjectOf<ns::Error>();
        check(error && error->code() >= 1 && error->code() <= 12);
        check(error->userInfo().get(ns::kUnderlyingErrorKey).asObjectOf<ns::Error>() == previous);
        previous = error;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parser = std::make_shared<TYANJsonParser>();
    ns::Value value = parser->fragmentWithString(text);
    if (value.isAbsent()) {
        checkTrace(*parser);
        return 0;
    }
    check(parser->errorTrace().isAbsent());

    auto writer = std::make_shared<TYANJsonWriter>();
    writer->setSortKeys(size > 0 && (data[0] & 1) != 0);
    writer->setHumanReadable(size > 0 && (data[0] & 2) != 0);
    std::optional<std::string> json = writer->stringWithFragment(value);
    check(json.has_value());
    check(parser->fragmentWithString(*json) == value);
    return 0;
}
