// libFuzzer target for the binary property-list reader. Any bytes must be read or refused with
// an error, without a crash, a leak, undue memory or time, or undefined behaviour. What is read
// must write again, and the written list must read back to a value that writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/BinaryPropertyList.h"
#include "foundation/Error.h"
#include "foundation/fuzz/FuzzSupport.h"
#include "foundation/fuzz/PropertyListSeeds.h"

std::vector<std::string> fuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const ns::Value& value : fuzz::propertyListSeedValues()) {
        if (auto data = ns::BinaryPropertyList::write(value))
            seeds.emplace_back(reinterpret_cast<const char*>(data->bytes()), data->length());
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ns::Data input(data, size);
    std::optional<ns::Error> error;
    std::optional<ns::Value> value = ns::BinaryPropertyList::read(input, &error);
    if (!value) {
        fuzz::check(error.has_value());
        return 0;
    }
    std::optional<ns::Error> writeError;
    std::optional<ns::Data> written = ns::BinaryPropertyList::write(*value, &writeError);
    fuzz::check(written.has_value());
    std::optional<ns::Value> again = ns::BinaryPropertyList::read(*written);
    fuzz::check(again.has_value());
    // Compared through their bytes: a NaN real is the same value, yet never equal to itself.
    std::optional<ns::Data> rewritten = ns::BinaryPropertyList::write(*again);
    fuzz::check(rewritten.has_value() && *rewritten == *written);
    return 0;
}
