// libFuzzer target for the message readers that take bytes from outside: the log service's
// reply (TYTResponse) and the stored imprint and identity history (TYTImprint, TYTIdTracking).
// Any bytes must be read or refused with the runtime's exception, without a crash, a leak, undue
// memory or undefined behaviour. What is read must print, and write bytes that read back to the
// same bytes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTIdTracking.h"
#include "analytics/Thrift/TYTImprint.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "analytics/Thrift/TYTProtocolException.h"
#include "analytics/Thrift/TYTResponse.h"
#include "foundation/Data.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

ns::Data encode(const TYTMessage& message)
{
    auto buffer = std::make_shared<TYTMemoryBuffer>();
    TYTBinaryProtocol protocol(buffer);
    message.write(protocol);
    return buffer->getBuffer();
}

template <class T> void readAs(const ns::Data& input)
{
    auto message = std::make_shared<T>();
    try {
        TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(input));
        message->read(protocol);
    } catch (const TYTProtocolException&) {
        check(false); // only validate() raises it
    } catch (const std::exception&) {
        return;
    }
    check(!message->description().empty());
    try {
        message->validate();
    } catch (const TYTProtocolException&) {
    }
    ns::Data written = encode(*message);
    auto again = std::make_shared<T>();
    TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(written));
    again->read(protocol);
    check(encode(*again) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ns::Data input(data, size);
    readAs<TYTResponse>(input);
    readAs<TYTImprint>(input);
    readAs<TYTIdTracking>(input);
    return 0;
}
