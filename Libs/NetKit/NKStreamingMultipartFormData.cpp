/*
 * Builds a streaming multipart form body for one request. Each append method wraps headers, a
 * content length and an input stream (over memory data or over a file) in an NKHTTPBodyPart. It
 * then adds the part to the shared NKMultipartBodyStream, using the encoding given at
 * construction. requestByFinalizingMultipartFormData comes after the last append: it marks the
 * first and last boundaries, then puts the content type, the length and the stream itself on the
 * stored copy of the request.
 */
#include "Libs/NetKit/NKStreamingMultipartFormData.h"

#include <filesystem>

#include "Libs/NetKit/NKHTTPBodyPart.h"
#include "Libs/NetKit/NKHTTPRequestOperation.h"
#include "Libs/NetKit/NKMultipartBodyStream.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/InputStream.h"
#include "mobilecoreservices/TypeRegistry.h"

namespace {

// The platform's code for a bad URL.
constexpr int kBadURLErrorCode = -1000;

constexpr const char* kContentDisposition = "Content-Disposition";
constexpr const char* kContentType = "Content-Type";

// Writes a NetKit-domain error with the localized reason and the failing URL, but only when the
// caller passed somewhere to put it; the false return is the signal either way.
void setFileError(std::optional<ns::Error>* error, const std::string& reason, const ns::URL& url)
{
    if (!error)
        return;
    *error = ns::Error(kNetKitErrorDomain, kBadURLErrorCode,
                       ns::Dictionary{{ns::kLocalizedFailureReasonErrorKey,
                                       ns::Bundle::mainBundle()->localizedStringForKey(reason)},
                                      {ns::kURLErrorFailingURLErrorKey,
                                       ns::Value(std::make_shared<ns::URL>(url))}});
}

} // namespace

NKStreamingMultipartFormData::NKStreamingMultipartFormData(const ns::URLRequest& request,
                                                           NKStringEncoding encoding)
    : m_request(request), m_bodyStream(std::make_shared<NKMultipartBodyStream>(encoding)),
      m_stringEncoding(encoding)
{}

bool NKStreamingMultipartFormData::appendPartWithFileURL(const ns::URL& fileURL,
                                                         const std::string& name,
                                                         std::optional<ns::Error>* error)
{
    // Only file URLs can become a file part; an http URL fails here and no part is added.
    if (!fileURL.isFileURL()) {
        setFileError(error, "Expected URL to be a file URL", fileURL);
        return false;
    }
    std::string path = fileURL.path();
    // A path that does not exist at this moment is refused before any part or stream is made.
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path)) {
        setFileError(error, "File URL not reachable.", fileURL);
        return false;
    }

    ns::HTTPHeaderFields headers;
    // The file name sent is the URL's last path component: "/tmp/photo.png" under the name
    // "avatar" gives form-data; name="avatar"; filename="photo.png".
    headers.set(kContentDisposition, ns::format("form-data; name=\"%@\"; filename=\"%@\"", name,
                                                fileURL.lastPathComponent()));
    // The MIME type is looked up in the type registry by extension, "png" in the example above.
    headers.set(kContentType,
                mcs::TypeRegistry::shared().mimeTypeForExtension(fileURL.pathExtension()));

    auto part = std::make_shared<NKHTTPBodyPart>();
    part->setStringEncoding(m_stringEncoding);
    part->setHeaders(std::move(headers));
    part->setInputStream(ns::InputStream::inputStreamWithURL(fileURL));
    // The size of what the stream will read: the file a symbolic link points to.
    std::error_code sizeError;
    auto size = std::filesystem::file_size(path, sizeError);
    // A size that cannot be read is recorded as 0 rather than failing the append.
    part->setBodyContentLength(sizeError ? 0 : size);
    m_bodyStream->appendHTTPBodyPart(std::move(part));
    return true;
}

void NKStreamingMultipartFormData::appendPartWithFileData(const ns::Data& data,
                                                          const std::string& name,
                                                          const std::string& fileName,
                                                          const std::string& mimeType)
{
    ns::HTTPHeaderFields headers;
    // Same disposition as a file URL part, but the caller supplies the file name and MIME type
    // instead of their being taken from a path.
    headers.set(kContentDisposition,
                ns::format("form-data; name=\"%@\"; filename=\"%@\"", name, fileName));
    headers.set(kContentType, mimeType);
    appendPartWithHeaders(headers, data);
}

void NKStreamingMultipartFormData::appendPartWithFormData(const ns::Data& data,
                                                          const std::string& name)
{
    ns::HTTPHeaderFields headers;
    // A plain form field has no filename and no Content-Type header, only the disposition.
    headers.set(kContentDisposition, ns::format("form-data; name=\"%@\"", name));
    appendPartWithHeaders(headers, data);
}

void NKStreamingMultipartFormData::appendPartWithHeaders(const ns::HTTPHeaderFields& headers,
                                                         const ns::Data& body)
{
    auto part = std::make_shared<NKHTTPBodyPart>();
    part->setStringEncoding(m_stringEncoding);
    part->setHeaders(headers);
    // The length is known up front from the data, whereas file parts ask the file system for
    // theirs.
    part->setBodyContentLength(body.length());
    part->setInputStream(ns::InputStream::inputStreamWithData(body));
    m_bodyStream->appendHTTPBodyPart(std::move(part));
}

void NKStreamingMultipartFormData::throttleBandwidthWithPacketSize(uint64_t numberOfBytes,
                                                                   double delay)
{
    // Both settings go to the body stream object. The finalized request holds that same object, so
    // calling this after finalizing still changes it.
    m_bodyStream->setNumberOfBytesInPacket(numberOfBytes);
    m_bodyStream->setDelay(delay);
}

ns::MutableURLRequest NKStreamingMultipartFormData::requestByFinalizingMultipartFormData()
{
    // With no parts, the stored request comes back as given, with no multipart Content-Type and no
    // body stream.
    if (m_bodyStream->isEmpty())
        return m_request;
    // The boundaries are set before contentLength() is read, so the length is taken with the
    // opening and closing boundaries marked.
    m_bodyStream->setInitialAndFinalBoundaries();
    m_request.setValue(ns::format("multipart/form-data; boundary=%@", kNKMultipartFormBoundary),
                       kContentType);
    m_request.setValue(
        ns::format("%llu", static_cast<unsigned long long>(m_bodyStream->contentLength())),
        "Content-Length");
    m_request.setHTTPBodyStream(m_bodyStream);
    return m_request;
}
