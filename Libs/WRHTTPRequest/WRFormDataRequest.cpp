#include "Libs/WRHTTPRequest/WRFormDataRequest.h"

#include <algorithm>
#include <utility>

#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/UUID.h"

namespace {

constexpr const char* kDefaultContentType = "application/octet-stream";
constexpr const char* kDefaultFileName = "file";
// Characters a URL-encoded body escapes beyond those that may not stand in a URL at all: what
// is left are the ASCII letters and digits, "-", "_" and ".".
constexpr std::string_view kAlsoEscaped = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

std::string textOf(const ns::Value& value)
{
    return value.isString() ? value.asString() : value.description();
}

bool hasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A name inside a part's quoted header parameter: a quote would end it early.
std::string quoted(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '"')
            escaped += "%22";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

WRFormDataRequest::WRFormDataRequest(std::optional<ns::URL> url) : WRHTTPRequest(std::move(url))
{
    setRequestMethod("POST");
}

std::shared_ptr<WRFormDataRequest> WRFormDataRequest::requestWithURL(std::optional<ns::URL> url)
{
    return std::make_shared<WRFormDataRequest>(std::move(url));
}

std::shared_ptr<WRHTTPRequest> WRFormDataRequest::makeRequest(std::optional<ns::URL> url) const
{
    return std::make_shared<WRFormDataRequest>(std::move(url));
}

std::shared_ptr<WRHTTPRequest> WRFormDataRequest::copy() const
{
    auto made = std::static_pointer_cast<WRFormDataRequest>(WRHTTPRequest::copy());
    std::scoped_lock guard(lock(), made->lock());
    made->m_postData = m_postData;
    made->m_fileData = m_fileData;
    made->m_postFormat = m_postFormat;
    made->m_stringEncoding = m_stringEncoding;
    made->setRequestMethod(requestMethod());
    return made;
}

// MARK: Fields and parts

void WRFormDataRequest::addPostValue(const ns::Value& value, const std::string& forKey)
{
    std::lock_guard guard(lock());
    PostField field{forKey, std::nullopt};
    if (!value.isAbsent())
        field.value = textOf(value);
    m_postData.push_back(std::move(field));
}

void WRFormDataRequest::setPostValue(const ns::Value& value, const std::string& forKey)
{
    std::lock_guard guard(lock());
    std::erase_if(m_postData, [&](const PostField& field) { return field.key == forKey; });
    addPostValue(value, forKey);
}

void WRFormDataRequest::addData(const ns::Data& data, const std::string& forKey)
{
    addData(data, kDefaultFileName, std::nullopt, forKey);
}

void WRFormDataRequest::addData(const ns::Data& data, const std::string& withFileName,
                                const std::optional<std::string>& andContentType,
                                const std::string& forKey)
{
    std::lock_guard guard(lock());
    m_fileData.push_back(
        FilePart{forKey, withFileName, andContentType.value_or(kDefaultContentType), data});
}

void WRFormDataRequest::setData(const ns::Data& data, const std::string& forKey)
{
    setData(data, kDefaultFileName, std::nullopt, forKey);
}

void WRFormDataRequest::setData(const ns::Data& data, const std::string& withFileName,
                                const std::optional<std::string>& andContentType,
                                const std::string& forKey)
{
    std::lock_guard guard(lock());
    removeFileParts(forKey);
    addData(data, withFileName, andContentType, forKey);
}

void WRFormDataRequest::addFile(const std::string& path, const std::string& forKey)
{
    addFile(path, std::nullopt, std::nullopt, forKey);
}

void WRFormDataRequest::addFile(const std::string& path,
                                const std::optional<std::string>& withFileName,
                                const std::optional<std::string>& andContentType,
                                const std::string& forKey)
{
    std::lock_guard guard(lock());
    bool isDirectory = false;
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) || isDirectory)
        failWithError(wrhttp::makeError(WRInternalErrorWhileBuildingRequestType,
                                        ns::format("No file exists at %@", path)));
    std::string contentType = andContentType
                                  ? *andContentType
                                  : mimeTypeForFileAtPath(path).value_or(kDefaultContentType);
    m_fileData.push_back(FilePart{forKey, withFileName.value_or(ns::path::lastPathComponent(path)),
                                  std::move(contentType), path});
}

void WRFormDataRequest::setFile(const std::string& path, const std::string& forKey)
{
    setFile(path, std::nullopt, std::nullopt, forKey);
}

void WRFormDataRequest::setFile(const std::string& path,
                                const std::optional<std::string>& withFileName,
                                const std::optional<std::string>& andContentType,
                                const std::string& forKey)
{
    std::lock_guard guard(lock());
    removeFileParts(forKey);
    addFile(path, withFileName, andContentType, forKey);
}

void WRFormDataRequest::removeFileParts(const std::string& key)
{
    std::erase_if(m_fileData, [&](const FilePart& part) { return part.key == key; });
}

// MARK: The body

void WRFormDataRequest::buildPostBody()
{
    std::lock_guard guard(lock());
    if (haveBuiltPostBody())
        return;
    if (m_postData.empty() && m_fileData.empty()) {
        WRHTTPRequest::buildPostBody();
        return;
    }
    if (!m_fileData.empty())
        setShouldStreamPostDataFromDisk(true);
    if (m_postFormat == URLEncodedPostFormat)
        buildURLEncodedPostBody();
    else
        buildMultipartFormDataPostBody();
    if (error())
        return;
    WRHTTPRequest::buildPostBody();
}

bool WRFormDataRequest::checkFormForWriting(bool multipart)
{
    auto fail = [&](const std::string& description) {
        failWithError(wrhttp::makeError(WRInternalErrorWhileBuildingRequestType, description));
        return false;
    };
    if (!ns::text::IANACharsetNameOfEncoding(m_stringEncoding))
        return fail(ns::format("The form's text encoding %llu is unknown",
                               static_cast<unsigned long long>(m_stringEncoding)));
    auto writable = [&](const std::string& text) {
        return ns::text::encode(text, m_stringEncoding).has_value();
    };
    auto unwritable = [&](const std::string& key) {
        return fail(
            ns::format("The form field '%@' cannot be written in the form's text encoding", key));
    };
    auto lineBreak = [&](const std::string& key) {
        return fail(ns::format("The form field '%@' has a line break in its name, file name or "
                               "content type",
                               key));
    };
    for (const auto& field : m_postData) {
        if (!writable(field.key) || (field.value && !writable(*field.value)))
            return unwritable(field.key);
        if (multipart && hasLineBreak(field.key))
            return lineBreak(field.key);
    }
    for (const auto& part : m_fileData) {
        if (!writable(part.key) || !writable(part.fileName) || !writable(part.contentType))
            return unwritable(part.key);
        if (hasLineBreak(part.key) || hasLineBreak(part.fileName) || hasLineBreak(part.contentType))
            return lineBreak(part.key);
        if (const auto* path = std::get_if<std::string>(&part.data)) {
            // A file that went away since it was added would leave its part silently empty.
            bool isDirectory = false;
            if (!ns::FileManager::defaultManager().fileExistsAtPath(*path, &isDirectory) ||
                isDirectory)
                return fail(ns::format("No file exists at %@", *path));
        }
    }
    return true;
}

void WRFormDataRequest::buildURLEncodedPostBody()
{
    std::lock_guard guard(lock());
    if (!m_fileData.empty()) {
        m_postFormat = MultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    if (!checkFormForWriting(false))
        return;
    std::string charset = *ns::text::IANACharsetNameOfEncoding(m_stringEncoding);
    addRequestHeader("Content-Type",
                     ns::format("application/x-www-form-urlencoded; charset=%@", charset));
    std::string body;
    for (size_t i = 0; i < m_postData.size(); ++i) {
        const PostField& field = m_postData[i];
        body += encodeURL(field.key) + "=" + encodeURL(field.value.value_or(""));
        if (i + 1 < m_postData.size())
            body += "&";
    }
    appendPostString(body);
}

void WRFormDataRequest::buildMultipartFormDataPostBody()
{
    std::lock_guard guard(lock());
    if (!checkFormForWriting(true))
        return;
    std::string charset = *ns::text::IANACharsetNameOfEncoding(m_stringEncoding);
    std::string boundary = "0xKhTmLbOuNdArY-" + ns::UUID().UUIDString();
    addRequestHeader("Content-Type",
                     ns::format("multipart/form-data; charset=%@; boundary=%@", charset, boundary));
    const std::string separator = "\r\n--" + boundary + "\r\n";
    // The body goes out in as few appends as it can: a body streamed from disk costs a write
    // for each.
    ns::Data pending;
    auto text = [&](const std::string& string) {
        if (auto bytes = ns::text::encode(string, stringEncoding()))
            pending.append(*bytes);
    };
    auto flush = [&] {
        if (!pending.empty())
            appendPostData(std::exchange(pending, ns::Data()));
    };
    text("--" + boundary + "\r\n");
    for (size_t i = 0; i < m_postData.size(); ++i) {
        const PostField& field = m_postData[i];
        text("Content-Disposition: form-data; name=\"" + quoted(field.key) + "\"\r\n\r\n");
        text(field.value.value_or(""));
        if (i + 1 < m_postData.size() || !m_fileData.empty())
            text(separator);
    }
    for (size_t i = 0; i < m_fileData.size(); ++i) {
        const FilePart& part = m_fileData[i];
        text("Content-Disposition: form-data; name=\"" + quoted(part.key) + "\"; filename=\"" +
             quoted(part.fileName) + "\"\r\n");
        text("Content-Type: " + part.contentType + "\r\n\r\n");
        if (const auto* bytes = std::get_if<ns::Data>(&part.data)) {
            pending.append(*bytes);
        } else {
            flush();
            appendPostDataFromFile(std::get<std::string>(part.data));
        }
        if (i + 1 < m_fileData.size())
            text(separator);
    }
    text("\r\n--" + boundary + "--\r\n");
    flush();
}

bool WRFormDataRequest::appendPostString(const std::string& string)
{
    auto bytes = ns::text::encode(string, stringEncoding());
    if (!bytes)
        return false;
    appendPostData(*bytes);
    return true;
}

std::string WRFormDataRequest::encodeURL(const std::string& string) const
{
    return ns::text::addPercentEscapes(string, stringEncoding(), {}, kAlsoEscaped).value_or("");
}

// MARK: Fields

std::vector<WRFormDataRequest::PostField> WRFormDataRequest::postData() const
{
    std::lock_guard guard(lock());
    return m_postData;
}

void WRFormDataRequest::setPostData(std::vector<PostField> fields)
{
    std::lock_guard guard(lock());
    m_postData = std::move(fields);
}

std::vector<WRFormDataRequest::FilePart> WRFormDataRequest::fileData() const
{
    std::lock_guard guard(lock());
    return m_fileData;
}

void WRFormDataRequest::setFileData(std::vector<FilePart> parts)
{
    std::lock_guard guard(lock());
    m_fileData = std::move(parts);
}

int32_t WRFormDataRequest::postFormat() const
{
    std::lock_guard guard(lock());
    return m_postFormat;
}

void WRFormDataRequest::setPostFormat(int32_t format)
{
    std::lock_guard guard(lock());
    m_postFormat = format;
}

ns::StringEncoding WRFormDataRequest::stringEncoding() const
{
    std::lock_guard guard(lock());
    return m_stringEncoding;
}

void WRFormDataRequest::setStringEncoding(ns::StringEncoding encoding)
{
    std::lock_guard guard(lock());
    m_stringEncoding = encoding;
}
