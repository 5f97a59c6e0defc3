#pragma once

// WRInputStream is the stream a request's connection reads its body through: a wrapper around
// the stream that really reads (over a file or over data) that answers every stream call as that
// stream does, tied to the request whose body it carries (the place where reading the body can
// be measured for that request). A new wrapper reads the body from its start.

#include <memory>
#include <optional>
#include <string>

#include "foundation/InputStream.h"

class WRHTTPRequest;
class WRPostBody;

class WRInputStream : public ns::InputStream {
public:
    /// A wrapper over a stream on the file at `path`.
    static std::shared_ptr<WRInputStream>
    inputStreamWithFileAtPath(const std::string& path,
                              const std::shared_ptr<WRHTTPRequest>& request);
    /// A wrapper over a stream on the bytes `body` holds now, read where they are (not copied).
    static std::shared_ptr<WRInputStream>
    inputStreamWithData(std::shared_ptr<const WRPostBody> body,
                        const std::shared_ptr<WRHTTPRequest>& request);

    WRInputStream(std::shared_ptr<ns::InputStream> stream, std::weak_ptr<WRHTTPRequest> request);

    /// The stream that really reads.
    const std::shared_ptr<ns::InputStream>& stream() const { return m_stream; }
    /// The request whose body this is; none once it has gone.
    std::shared_ptr<WRHTTPRequest> request() const { return m_request.lock(); }

    int64_t read(uint8_t* buffer, size_t maxLength) override;
    bool getBuffer(const uint8_t** buffer, size_t* length) override;
    bool hasBytesAvailable() const override;

    void open() override;
    void close() override;
    ns::StreamStatus streamStatus() const override;
    std::optional<ns::Error> streamError() const override;
    std::weak_ptr<ns::StreamDelegate> delegate() const override;
    void setDelegate(std::weak_ptr<ns::StreamDelegate> delegate) override;
    void scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;
    void removeFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                           const std::string& mode) override;
    ns::Value propertyForKey(std::string_view key) const override;
    bool setProperty(const ns::Value& value, std::string_view key) override;

    std::string className() const override { return m_stream->className(); }

private:
    std::shared_ptr<ns::InputStream> m_stream;
    std::weak_ptr<WRHTTPRequest> m_request;
};
