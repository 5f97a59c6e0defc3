// libFuzzer target for property-list reading of any form: binary, XML, or neither. Any bytes
// must be read or refused with an error, without a crash, a leak, undue memory or time, or
// undefined behaviour. What is read must write again in the binary form and read back to the same
// bytes, and in the XML form and read back.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "foundation/Error.h"
#include "foundation/PropertyListSerialization.h"
#include "foundation/fuzz/FuzzSupport.h"
#include "foundation/fuzz/PropertyListSeeds.h"

std::vector<std::string> fuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const ns::Value& value : fuzz::propertyListSeedValues()) {
        for (auto format : {ns::PropertyListFormat::XML, ns::PropertyListFormat::Binary}) {
            if (auto data = ns::PropertyListSerialization::dataWithPropertyList(value, format))
                seeds.emplace_back(reinterpret_cast<const char*>(data->bytes()), data->length());
        }
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ns::Data input(data, size);
    std::optional<ns::Error> error;
    ns::PropertyListFormat format{};
    std::optional<ns::Value> value =
        ns::PropertyListSerialization::propertyListWithData(input, &error, &format);
    if (!value) {
        fuzz::check(error.has_value());
        return 0;
    }
    fuzz::check(ns::PropertyListSerialization::propertyListIsValid(*value));
    auto binary =
        ns::PropertyListSerialization::dataWithPropertyList(*value, ns::PropertyListFormat::Binary);
    fuzz::check(binary.has_value());
    auto again = ns::PropertyListSerialization::propertyListWithData(*binary);
    fuzz::check(again.has_value());
    // Compared through their bytes: a NaN real is the same value, yet never equal to itself.
    auto rewritten =
        ns::PropertyListSerialization::dataWithPropertyList(*again, ns::PropertyListFormat::Binary);
    fuzz::check(rewritten.has_value() && *rewritten == *binary);
    // The XML form may round dates and reals; it must still be written and read.
    std::optional<ns::Error> xmlError;
    auto xml = ns::PropertyListSerialization::dataWithPropertyList(
        *value, ns::PropertyListFormat::XML, &xmlError);
    if (xml)
        fuzz::check(ns::PropertyListSerialization::propertyListWithData(*xml).has_value());
    else
        fuzz::check(xmlError.has_value());
    return 0;
}
