/*
 * Drives a ReadStream to its end on the main run loop for tests. run registers a client callback
 * that records each event, drains available bytes into the body and keeps any error. It pumps the
 * loop until the stream ends or fails, then reads the response head and the bytes-written count
 * from stream properties. The callback holds the outcome weakly and the client is removed before
 * run returns, so later events change nothing. persistentGet builds a GET on a persistent stream
 * and closes it after run.
 */
#include "support/StreamTesting.h"

#include "cfnetwork/StreamProperties.h"
#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "testmain/Testing.h"

namespace cf::testing {

std::shared_ptr<HTTPMessage> request(const std::string& method, const std::string& url,
                                     const char* version)
{
    return HTTPMessage::createRequest(method, *ns::URL::URLWithString(url), version);
}

Outcome run(const std::shared_ptr<ReadStream>& stream)
{
    auto outcome = std::make_shared<Outcome>();
    // The weak pointer lets a late event find no outcome once run has returned and released its
    // shared copy.
    std::weak_ptr<Outcome> weakOutcome = outcome;
    stream->setClient(ns::kStreamEventHasBytesAvailable | ns::kStreamEventErrorOccurred |
                          ns::kStreamEventEndEncountered,
                      [weakOutcome](ReadStream& stream, ns::StreamEvent event) {
                          auto outcome = weakOutcome.lock();
                          if (!outcome)
                              return;
                          outcome->events.push_back(event);
                          if (event == ns::kStreamEventHasBytesAvailable) {
                              uint8_t buffer[16384];
                              // One read of up to 16 KiB per bytes event; a zero or negative count
                              // appends nothing.
                              int64_t count = stream.read(buffer, sizeof buffer);
                              if (count > 0)
                                  outcome->body.append(reinterpret_cast<char*>(buffer),
                                                       static_cast<size_t>(count));
                          } else if (event == ns::kStreamEventErrorOccurred) {
                              outcome->error = stream.streamError();
                          } else if (event == ns::kStreamEventEndEncountered) {
                              outcome->ended = true;
                          }
                      });
    stream->scheduleInRunLoop(ns::RunLoop::main(), ns::kDefaultRunLoopMode);
    stream->open();
    ns::testing::runMainLoopUntil([&] { return outcome->ended || outcome->error; });
    // Head and count are read after the loop, so they reflect the stream as it finished.
    outcome->head =
        stream->propertyForKey(kStreamPropertyHTTPResponseHeader).asObjectOf<HTTPMessage>();
    outcome->bytesWritten =
        stream->propertyForKey(kStreamPropertyHTTPRequestBytesWrittenCount).integerValue();
    // Clearing the client drops the callback and the weak pointer it captured.
    stream->setClient(0, nullptr);
    return *outcome;
}

std::shared_ptr<ReadStream> persistentStream(const HTTPMessage& message, int streamID)
{
    auto stream = ReadStream::createForHTTPRequest(message);
    stream->setProperty(true, kStreamPropertyHTTPAttemptPersistentConnection);
    stream->setProperty(streamID, "WRStreamID");
    return stream;
}

Outcome persistentGet(const std::string& url, int streamID)
{
    auto stream = persistentStream(*request("GET", url), streamID);
    Outcome outcome = run(stream);
    stream->close();
    return outcome;
}

} // namespace cf::testing
