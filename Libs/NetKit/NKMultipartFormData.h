#pragma once

// NKMultipartFormData is what the caller's callback of NKHTTPClient's multipart request gets:
// the ways to add parts to a multipart form body (files, file bytes, form fields, parts with
// headers of their own) and to throttle its upload. NKStreamingMultipartFormData implements it.

#include <cstdint>
#include <optional>
#include <string>

namespace ns {
class Data;
class Error;
class HTTPHeaderFields;
class URL;
} // namespace ns

class NKMultipartFormData {
public:
    virtual ~NKMultipartFormData() = default;

    /// A part with the file at `fileURL`, read when the body is sent: its name and file name,
    /// and the MIME type of its extension when one is known. False, nothing added and the
    /// error set (when `error` is given) for a URL that is not a file URL or a file that
    /// cannot be reached.
    virtual bool appendPartWithFileURL(const ns::URL& fileURL, const std::string& name,
                                       std::optional<ns::Error>* error) = 0;
    /// A part with the bytes as a file of that name and MIME type.
    virtual void appendPartWithFileData(const ns::Data& data, const std::string& name,
                                        const std::string& fileName,
                                        const std::string& mimeType) = 0;
    /// A form field: a part with the bytes and only its name.
    virtual void appendPartWithFormData(const ns::Data& data, const std::string& name) = 0;
    /// A part with these headers (written in their order) and bytes.
    virtual void appendPartWithHeaders(const ns::HTTPHeaderFields& headers,
                                       const ns::Data& body) = 0;
    /// At most `numberOfBytes` a read of the body, and a pause of `delay` seconds after each
    /// chunk read.
    virtual void throttleBandwidthWithPacketSize(uint64_t numberOfBytes, double delay) = 0;
};
