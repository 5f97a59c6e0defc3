/*
 * Encodes and decodes Thrift messages with the binary protocol over an in-memory buffer. Any
 * exception raised while a message writes or reads is logged and turned into a failure result.
 * encodeMessage makes a new buffer and hands it to writeMessage, so both share one
 * reset-then-write path; decodeMessage wraps the given bytes in a buffer of its own.
 */
#include "analytics/TrackleCoding.h"

#include <memory>
#include <string>

#include "analytics/Thrift/TYTBase.h"
#include "analytics/Thrift/TYTBinaryProtocol.h"
#include "analytics/Thrift/TYTMemoryBuffer.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Value.h"

namespace trackle {

void printException(const std::exception& exception)
{
    // Only the platform's exception type carries user info; for any other exception an empty value
    // takes its place in the log line.
    const auto* platform = dynamic_cast<const ns::Exception*>(&exception);
    ns::log("Exception occurred: %@, %@", std::string(exception.what()),
            platform ? ns::Value(platform->userInfo()) : ns::Value());
}

std::optional<ns::Data> encodeMessage(const TYTBase& message)
{
    auto buffer = std::make_shared<TYTMemoryBuffer>();
    if (!writeMessage(message, buffer))
        return std::nullopt;
    return buffer->getBuffer();
}

bool writeMessage(const TYTBase& message, const std::shared_ptr<TYTMemoryBuffer>& buffer)
{
    try {
        // Emptied first so a reused buffer holds only this message's bytes.
        buffer->resetBuffer();
        TYTBinaryProtocol protocol(buffer);
        message.write(protocol);
        return true;
    } catch (const std::exception& exception) {
        printException(exception);
        return false;
    }
}

bool decodeMessage(TYTBase& message, const ns::Data& bytes)
{
    try {
        TYTBinaryProtocol protocol(std::make_shared<TYTMemoryBuffer>(bytes));
        message.read(protocol);
        return true;
    } catch (const std::exception& exception) {
        printException(exception);
        return false;
    }
}

} // namespace trackle
