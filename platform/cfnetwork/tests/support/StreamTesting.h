#pragma once

// Helpers of the HTTP stream tests: requests in one line, and a stream run to its end on the main
// run loop with everything it told its client recorded.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/ReadStream.h"
#include "foundation/Error.h"

namespace cf::testing {

/// A request message for `url` (HTTP/1.1 unless told otherwise).
std::shared_ptr<HTTPMessage> request(const std::string& method, const std::string& url,
                                     const char* version = kHTTPVersion1_1);

/// What a stream told its client, and what it had when it ended.
struct Outcome {
    std::vector<ns::StreamEvent> events;
    std::string body;
    std::shared_ptr<HTTPMessage> head;
    std::optional<ns::Error> error;
    bool ended = false;
    int64_t bytesWritten = 0;

    int status() const { return head ? head->responseStatusCode() : 0; }
};

/// Opens `stream` scheduled on the main loop, reads at each bytes event and pumps the loop until
/// the end or an error (failing the test after 10 s).
Outcome run(const std::shared_ptr<ReadStream>& stream);
/// A stream for `message` that keeps its connection, tagged with "WRStreamID" `streamID`.
std::shared_ptr<ReadStream> persistentStream(const HTTPMessage& message, int streamID);
/// run() of a persistent GET of `url`.
Outcome persistentGet(const std::string& url, int streamID);

} // namespace cf::testing
