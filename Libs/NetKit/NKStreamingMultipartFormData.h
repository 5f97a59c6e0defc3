#pragma once

// NKStreamingMultipartFormData collects the parts of a multipart form body for one request and
// finishes the request: the parts go into an NKMultipartBodyStream that the URL loading reads
// piece by piece (files are read as they are sent, never loaded whole), and the request gets
// the multipart "Content-Type" and the body's "Content-Length".

#include <memory>

#include "Libs/NetKit/NKMultipartFormData.h"
#include "Libs/NetKit/NKStringEncoding.h"
#include "foundation/URLRequest.h"

class NKMultipartBodyStream;

class NKStreamingMultipartFormData : public NKMultipartFormData {
public:
    /// Form data for a copy of `request`, its texts written in `encoding`.
    NKStreamingMultipartFormData(const ns::URLRequest& request, NKStringEncoding encoding);

    const ns::MutableURLRequest& request() const { return m_request; }
    const std::shared_ptr<NKMultipartBodyStream>& bodyStream() const { return m_bodyStream; }
    NKStringEncoding stringEncoding() const { return m_stringEncoding; }

    bool appendPartWithFileURL(const ns::URL& fileURL, const std::string& name,
                               std::optional<ns::Error>* error) override;
    void appendPartWithFileData(const ns::Data& data, const std::string& name,
                                const std::string& fileName, const std::string& mimeType) override;
    void appendPartWithFormData(const ns::Data& data, const std::string& name) override;
    void appendPartWithHeaders(const ns::HTTPHeaderFields& headers, const ns::Data& body) override;
    void throttleBandwidthWithPacketSize(uint64_t numberOfBytes, double delay) override;

    /// The request with the body stream, "Content-Type" and "Content-Length"; without parts,
    /// the request as it was given.
    ns::MutableURLRequest requestByFinalizingMultipartFormData();

private:
    ns::MutableURLRequest m_request;
    std::shared_ptr<NKMultipartBodyStream> m_bodyStream;
    NKStringEncoding m_stringEncoding;
};
