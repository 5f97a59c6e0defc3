/*
 * Turns a dictionary or an array into JSON output through a JsonStreamWriter set up from this
 * writer's settings, following JsonProxying objects until a container turns up. dataWithObject and
 * stringWithObject each make a new delegate that gathers the output, then call write, which resets
 * m_error and sets it again on failure. The string form also refuses output that is not valid
 * UTF-8. The overload with an error pointer turns m_error into an ns::Error after the plain call.
 */
#include "Libs/Json/JsonWriter.h"

#include <memory>

#include "Libs/Json/JsonProxying.h"
#include "Libs/Json/JsonStreamWriter.h"
#include "Libs/Json/JsonStreamWriterAccumulator.h"
#include "Libs/Json/JsonStreamWriterDelegate.h"
#include "Libs/Json/JsonUTF8Stream.h"
#include "foundation/Error.h"

namespace {

// A proxy may answer another proxy; a chain this long is taken to be a loop.
constexpr int kMaxProxyChain = 32;

// Collects the text straight into a string, so stringWithObject need not copy it out of data.
class StringAccumulator : public JsonStreamWriterDelegate {
public:
    // Called once per chunk in output order, so appending rebuilds the whole text.
    void writer(JsonStreamWriter&, const char* appendBytes, size_t length) override
    {
        text.append(appendBytes, length);
    }
    std::string text;
};

} // namespace

bool JsonWriter::write(const ns::Value& value,
                       const std::shared_ptr<JsonStreamWriterDelegate>& delegate)
{
    // Cleared first so that a success after a failed call leaves error() empty.
    m_error.clear();
    JsonStreamWriter writer;
    writer.setSortKeys(m_sortKeys);
    writer.setMaxDepth(m_maxDepth);
    writer.setSortKeysComparator(m_sortKeysComparator);
    writer.setHumanReadable(m_humanReadable);
    writer.setDelegate(delegate);

    ns::Value object = value;
    bool written = false;
    // hops counts proxy substitutions: up to 32 are followed, and a value that is still a proxy
    // after the 32nd fails like any non-container.
    for (int hops = 0;; ++hops) {
        if (const ns::Dictionary* dict = object.ifDictionary()) {
            written = writer.writeObject(*dict);
            break;
        }
        if (const ns::Array* array = object.ifArray()) {
            written = writer.writeArray(*array);
            break;
        }
        // Only an object value can proxy, so a string or number at the top fails here at once.
        const JsonProxying* proxying =
            object.isObject() ? dynamic_cast<const JsonProxying*>(object.asObject().get())
                              : nullptr;
        if (!proxying || hops >= kMaxProxyChain) {
            m_error = "Not valid type for JSON";
            return false;
        }
        object = proxying->proxyForJson();
    }
    // Failures from inside the tree, such as a NaN element, come from the stream writer's own
    // error.
    if (!written)
        m_error = writer.error();
    return written;
}

std::optional<ns::Data> JsonWriter::dataWithObject(const ns::Value& value)
{
    auto accumulator = std::make_shared<JsonStreamWriterAccumulator>();
    if (!write(value, accumulator))
        return std::nullopt;
    return std::move(accumulator->data());
}

std::optional<std::string> JsonWriter::stringWithObject(const ns::Value& value)
{
    auto accumulator = std::make_shared<StringAccumulator>();
    if (!write(value, accumulator))
        return std::nullopt;
    // Text that is not UTF-8 (a string value holding other bytes) gives no text at all.
    const std::string& text = accumulator->text;
    if (!JsonUTF8Stream::isValidUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        m_error = "JSON text is not valid UTF-8";
        return std::nullopt;
    }
    return std::move(accumulator->text);
}

std::optional<std::string> JsonWriter::stringWithObject(const ns::Value& value,
                                                        std::optional<ns::Error>* error)
{
    std::optional<std::string> text = stringWithObject(value);
    if (!text && error)
        *error = ns::Error::withDescription(kJsonWriterErrorDomain, 0, m_error);
    return text;
}
