#pragma once

// cf::ReadStream is an HTTP exchange read as a stream: made for a request message (its body
// from the message, or pulled from an ns::InputStream as it is sent), it sends the request when
// opened and offers the response body to read, de-chunked but otherwise as it came (a gzip body
// stays gzip; redirects are not followed). The response head, the body bytes sent and any other
// property are read and set as properties (StreamProperties.h). The exchange itself runs on the
// platform's network thread (CurlEngine); the stream's client hears of it on the run loop and in
// the modes the stream is scheduled in: bytes available (ns::kStreamEventHasBytesAvailable), an
// error (kStreamEventErrorOccurred), the end (kStreamEventEndEncountered).
//
// Connections: with kStreamPropertyHTTPAttemptPersistentConnection true, a stream leaves its
// connection open when the server allows and takes an open one that an earlier stream left, but
// only one left by a stream whose properties were all equal to its own (an HTTP library tells its
// connections apart by a property of its own); without it a stream opens a connection of its own
// and closes it at the end. A failure is an ns::Error of the domains in NetworkErrors.h: a
// connection lost before the whole reply came is kErrorDomainCFNetwork -1005, a TLS failure a
// secure-transport code in kOSStatusErrorDomain.
//
// A stream is used from one thread at a time (its client's); properties may be read from any.
// Closing or dropping a stream stops its exchange; no event is delivered after close().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/FunctionRef.h"
#include "foundation/InputStream.h"

namespace cf {

class HTTPMessage;
struct StreamCore;

class ReadStream final : public ns::InputStream {
    struct Key {};

public:
    /// Told of the stream's events (the bits it asked for in setClient).
    using ClientCallback = std::function<void(ReadStream& stream, ns::StreamEvent event)>;

    /// A stream that sends `request` with its body (if any).
    static std::shared_ptr<ReadStream> createForHTTPRequest(const HTTPMessage& request);
    /// A stream that sends `request` with a body read from `bodyStream` while it is sent (with
    /// the request's "Content-Length" when it has one, else in chunks). The stream opens the
    /// body stream itself.
    static std::shared_ptr<ReadStream>
    createForStreamedHTTPRequest(const HTTPMessage& request,
                                 std::shared_ptr<ns::InputStream> bodyStream);

    ReadStream(Key, std::shared_ptr<HTTPMessage> request,
               std::shared_ptr<ns::InputStream> bodyStream);
    ~ReadStream() override;

    /// The client for `events` (a mask of ns::StreamEvent bits); an empty callback or no events
    /// removes it. Answers true.
    bool setClient(unsigned events, ClientCallback callback);
    /// Events go to `runLoop` in `mode` (several modes and loops may be added); a stream
    /// scheduled nowhere keeps its events until it is.
    void scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;
    void removeFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;

    /// Sends the request (once). A stream without a URL fails at once.
    void open() override;
    /// Sends the request as open() does, but runs the exchange on the calling thread rather
    /// than on the network thread: this thread's run loop watches its connection, in the modes
    /// the stream is scheduled in on it, and the exchange goes on only while the loop runs in
    /// one of them. For a client that waits for the reply on this thread anyway (a synchronous
    /// request), it saves two hand-overs between threads. A stream not scheduled on this
    /// thread's loop opens as open() does.
    void openOnCurrentThread();
    /// Stops the exchange: a connection still in use is dropped, a finished one stays kept.
    void close() override;
    /// Reads body bytes: the count, 0 at the end, -1 on a failure or when the stream is not
    /// open. With nothing received yet it waits for bytes (as a blocking stream does), except
    /// on the network thread, where it fails.
    int64_t read(uint8_t* buffer, size_t maxLength) override;
    /// Reads body bytes onto the end of `data`, as read() does (the same counts, the same
    /// waiting), straight from the stream's buffer: no room to make in a buffer first.
    int64_t readAppendingTo(ns::Data& data, size_t maxLength);
    bool getBuffer(const uint8_t** buffer, size_t* length) override;
    /// Whether body bytes wait to be read.
    bool hasBytesAvailable() const override;
    ns::StreamStatus streamStatus() const override;
    std::optional<ns::Error> streamError() const override;

    /// A property (StreamProperties.h) or any other one set before.
    ns::Value propertyForKey(std::string_view key) const override;
    /// Sets a property before the stream opens; false afterwards, and for the read-only ones.
    bool setProperty(const ns::Value& value, std::string_view key) override;

    std::string className() const override { return "CFReadStream"; }

private:
    friend struct StreamCore;
    void openExchange(bool onCurrentThread);
    /// Delivers what is due on the loop that runs this (a task posted by the core).
    void deliver(uint64_t generation);
    /// Takes up to `maxLength` body bytes and hands them to `consume`: read()'s counts.
    int64_t take(size_t maxLength, ns::FunctionRef<void(std::string_view)> consume);

    std::shared_ptr<StreamCore> m_core;
};

} // namespace cf
