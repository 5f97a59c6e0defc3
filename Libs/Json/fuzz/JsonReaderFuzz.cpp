// libFuzzer target for the JSON reader. Any bytes must be read or refused without a crash, a
// leak or undefined behaviour, and with an error text when refused. What is read must also read
// the same when the bytes arrive in two pieces, and write and read back to an equal value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "Libs/Json/JsonParser.h"
#include "Libs/Json/JsonStreamParser.h"
#include "Libs/Json/JsonStreamParserAccumulator.h"
#include "Libs/Json/JsonStreamParserAdapter.h"
#include "Libs/Json/JsonWriter.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes(data, size);
    JsonParser parser;
    ns::Value value =
        parser.objectWithString(std::string_view(reinterpret_cast<const char*>(data), size));
    check(!value.isAbsent() || !parser.error().empty());

    // The same bytes in two pieces, cut where the first byte says.
    size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    auto accumulator = std::make_shared<JsonStreamParserAccumulator>();
    auto adapter = std::make_shared<JsonStreamParserAdapter>();
    adapter->setDelegate(accumulator);
    JsonStreamParser stream;
    stream.setDelegate(adapter);
    JsonStreamParserStatus status = stream.parse(bytes.first(cut));
    if (status != JsonStreamParserStatus::Error)
        status = stream.parse(bytes.subspan(cut));
    if (value.isAbsent()) {
        check(status != JsonStreamParserStatus::Complete);
        if (status == JsonStreamParserStatus::Error)
            check(stream.error() == parser.error());
        return 0;
    }
    check(status == JsonStreamParserStatus::Complete);
    check(accumulator->value() == value);

    JsonWriter writer;
    std::optional<std::string> text = writer.stringWithObject(value);
    check(text.has_value());
    // Whatever the writer writes, the reader reads back to an equal value.
    check(parser.objectWithString(*text) == value);
    return 0;
}
