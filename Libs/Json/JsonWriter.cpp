#include "Libs/Json/JsonWriter.h"

#include <memory>

#include "Libs/Json/JsonProxying.h"
#include "Libs/Json/JsonStreamWriterAccumulator.h"
#include "Libs/Json/JsonUTF8Stream.h"
#include "foundation/Error.h"

namespace {

// A proxy may answer another proxy; a chain this long is taken to be a loop.
constexpr int kMaxProxyChain = 32;

} // namespace

std::optional<ns::Data> JsonWriter::dataWithObject(const ns::Value& value)
{
    m_error.clear();
    auto accumulator = std::make_shared<JsonStreamWriterAccumulator>();
    JsonStreamWriter writer;
    writer.setSortKeys(m_sortKeys);
    writer.setMaxDepth(m_maxDepth);
    writer.setSortKeysComparator(m_sortKeysComparator);
    writer.setHumanReadable(m_humanReadable);
    writer.setDelegate(accumulator);

    ns::Value object = value;
    bool written = false;
    for (int hops = 0;; ++hops) {
        if (const ns::Dictionary* dict = object.ifDictionary()) {
            written = writer.writeObject(*dict);
            break;
        }
        if (const ns::Array* array = object.ifArray()) {
            written = writer.writeArray(*array);
            break;
        }
        const JsonProxying* proxying =
            object.isObject() ? dynamic_cast<const JsonProxying*>(object.asObject().get())
                              : nullptr;
        if (!proxying || hops >= kMaxProxyChain) {
            m_error = "Not valid type for JSON";
            return std::nullopt;
        }
        object = proxying->proxyForJson();
    }
    if (!written) {
        m_error = writer.error();
        return std::nullopt;
    }
    return std::move(accumulator->data());
}

std::optional<std::string> JsonWriter::stringWithObject(const ns::Value& value)
{
    std::optional<ns::Data> data = dataWithObject(value);
    if (!data)
        return std::nullopt;
    // Text that is not UTF-8 (a string value holding other bytes) gives no text at all.
    if (!JsonUTF8Stream::isValidUTF8(data->bytes(), data->length()))
        return std::nullopt;
    return std::string(data->view());
}

std::optional<std::string> JsonWriter::stringWithObject(const ns::Value& value,
                                                        std::optional<ns::Error>* error)
{
    std::optional<std::string> text = stringWithObject(value);
    if (!text && error)
        *error = ns::Error::withDescription(kJsonWriterErrorDomain, 0, m_error);
    return text;
}
