/*
 * Builds POST bodies from form fields and file parts, either URL-encoded or as
 * multipart/form-data. Fields (a key and optional text) and parts (key, file name, content type,
 * and either bytes or a file path) are collected under the request's lock. buildPostBody picks a
 * builder and then hands over to the base request. Each builder checks the form with
 * checkFormForWriting, sets Content-Type, takes a snapshot of the form under the lock and writes
 * the body without holding it, through appendPostDataInPieces. Parts are held as shared pointers
 * to const, so snapshots and copies share their bytes.
 */
#include "Libs/WRHTTPRequest/WRFormDataRequest.h"

#include <algorithm>
#include <utility>

#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/UUID.h"

namespace {

// Content type used when a part is added without one and none can be found for its file.
constexpr const char* kDefaultContentType = "application/octet-stream";
// File name given to parts that are added from bytes without a name.
constexpr const char* kDefaultFileName = "file";
// Characters a URL-encoded body escapes beyond those that may not stand in a URL at all: what
// is left are the ASCII letters and digits, "-", "_" and ".".
constexpr std::string_view kAlsoEscaped = ":/?#[]@!$ &'()*+,;=\"<>%{}|\\^~`";

std::string textOf(const ns::Value& value)
{
    // A value that is not a string is sent as its description text.
    return value.isString() ? value.asString() : value.description();
}

bool hasLineBreak(std::string_view text)
{
    // A CR or an LF counts, since either one would break a multipart header line.
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A name inside a part's quoted header parameter: a quote would end it early.
std::string quoted(std::string_view text)
{
    // Example: a"b becomes a%22b. Every other character, backslashes included, passes through
    // unchanged.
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
    // Form requests start as POST; setting the method afterwards changes it.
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
    // scoped_lock takes both locks together, so two copies running in opposite directions cannot
    // deadlock. The parts are immutable, so the copy shares them.
    std::scoped_lock guard(lock(), made->lock());
    made->m_postData = m_postData;
    made->m_fileData = m_fileData;
    made->m_postFormat = m_postFormat;
    made->m_stringEncoding = m_stringEncoding;
    // Set again so that the copy ends with this request's method, whatever its construction left
    // behind.
    made->setRequestMethod(requestMethod());
    return made;
}

// MARK: Fields and parts

void WRFormDataRequest::addPostValue(const ns::Value& value, const std::string& forKey)
{
    std::lock_guard guard(lock());
    PostField field{forKey, std::nullopt};
    // An absent value is kept as a field with no value, and both formats write it as an empty
    // value.
    if (!value.isAbsent())
        field.value = textOf(value);
    m_postData.push_back(std::move(field));
}

void WRFormDataRequest::setPostValue(const ns::Value& value, const std::string& forKey)
{
    std::lock_guard guard(lock());
    // Removes every field with this key before appending, so the field moves to the end of the
    // order.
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
    // The bytes are copied before the lock is taken: a large part would hold up the request.
    auto part = std::make_shared<const FilePart>(
        FilePart{forKey, withFileName, andContentType.value_or(kDefaultContentType), data});
    std::lock_guard guard(lock());
    // Parts keep the order in which they were added, and that is the order they take in the body.
    m_fileData.push_back(std::move(part));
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
    // Every part with this key is replaced by one new part at the end.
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
    // A path that is missing or that is a directory fails the request through failWithError.
    if (!ns::FileManager::defaultManager().fileExistsAtPath(path, &isDirectory) || isDirectory)
        failWithError(wrhttp::makeError(WRInternalErrorWhileBuildingRequestType,
                                        ns::format("No file exists at %@", path)));
    // An explicit content type comes first, then the type found for the file, and then the
    // default.
    std::string contentType = andContentType
                                  ? *andContentType
                                  : mimeTypeForFileAtPath(path).value_or(kDefaultContentType);
    // Only the path is kept, and the file is read when the body is built. The file name defaults
    // to the last component, so "/tmp/a.jpg" gives "a.jpg".
    m_fileData.push_back(std::make_shared<const FilePart>(
        FilePart{forKey, withFileName.value_or(ns::path::lastPathComponent(path)),
                 std::move(contentType), path}));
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
    // The setters call this with the lock already held.
    std::erase_if(m_fileData, [&](const auto& part) { return part->key == key; });
}

// MARK: The body

void WRFormDataRequest::buildPostBody()
{
    std::unique_lock guard(lock());
    // Returns early once a body exists, so a second call does not append the form twice.
    if (haveBuiltPostBody())
        return;
    const bool hasForm = !m_postData.empty() || !m_fileData.empty();
    // Any file part makes the body stream from disk, even in URL-encoded format, where the builder
    // switches to multipart anyway.
    if (!m_fileData.empty())
        setShouldStreamPostDataFromDisk(true);
    const bool urlEncoded = m_postFormat == URLEncodedPostFormat;
    // The form is written a piece at a time, each under the lock (appendPostDataInPieces).
    guard.unlock();
    if (hasForm) {
        if (urlEncoded)
            buildURLEncodedPostBody();
        else
            buildMultipartFormDataPostBody();
        // A form that failed its check stops here, and the base request's body building is
        // skipped.
        if (error())
            return;
    }
    WRHTTPRequest::buildPostBody();
}

bool WRFormDataRequest::checkFormForWriting(bool multipart)
{
    // Fails the request with a description of the first problem found and returns false. Both
    // callers hold the lock when they call this. Field and part text must encode in the form's
    // encoding. Line breaks in field names matter only for multipart, while part names, file names
    // and types are checked in either format.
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
    for (const auto& each : m_fileData) {
        const FilePart& part = *each;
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
    std::unique_lock guard(lock());
    // Files cannot go in a URL-encoded body, so the format becomes multipart, and it stays
    // multipart on the request after this call.
    if (!m_fileData.empty()) {
        m_postFormat = MultipartFormDataPostFormat;
        guard.unlock();
        buildMultipartFormDataPostBody();
        return;
    }
    if (!checkFormForWriting(false))
        return;
    std::string charset = *ns::text::IANACharsetNameOfEncoding(m_stringEncoding);
    addRequestHeader("Content-Type",
                     ns::format("application/x-www-form-urlencoded; charset=%@", charset));
    const std::vector<PostField> fields = m_postData;
    const ns::StringEncoding encoding = m_stringEncoding;
    guard.unlock();
    std::string body;
    for (size_t i = 0; i < fields.size(); ++i) {
        const PostField& field = fields[i];
        // Example: the fields a=1 and b=x y give "a=1&b=x%20y"; a field with no value gives "a=".
        body += encodeURL(field.key) + "=" + encodeURL(field.value.value_or(""));
        if (i + 1 < fields.size())
            body += "&";
    }
    // Nothing is appended if the body cannot be encoded.
    if (auto bytes = ns::text::encode(body, encoding))
        appendPostDataInPieces(bytes->bytes(), bytes->length());
}

void WRFormDataRequest::buildMultipartFormDataPostBody()
{
    std::unique_lock guard(lock());
    if (!checkFormForWriting(true))
        return;
    std::string charset = *ns::text::IANACharsetNameOfEncoding(m_stringEncoding);
    // A fresh UUID gives each body its own boundary.
    std::string boundary = "0xKhTmLbOuNdArY-" + ns::UUID().UUIDString();
    addRequestHeader("Content-Type",
                     ns::format("multipart/form-data; charset=%@; boundary=%@", charset, boundary));
    // What the body carries, taken now (the parts shared, not copied); it is written without
    // holding the lock throughout.
    const std::vector<PostField> fields = m_postData;
    const std::vector<std::shared_ptr<const FilePart>> parts = m_fileData;
    const ns::StringEncoding encoding = m_stringEncoding;
    guard.unlock();

    // Goes between parts; its leading CRLF ends the content of the part before it.
    const std::string separator = "\r\n--" + boundary + "\r\n";
    // Text and small parts go out together, in as few appends as they can: a body streamed
    // from disk costs a write for each. A part larger than that goes by itself.
    constexpr size_t kGathered = 256 * 1024;
    ns::Data pending;
    // Once an append fails, this stays false, and the remaining parts and flushes are skipped.
    bool writing = true;
    auto text = [&](const std::string& string) {
        if (auto bytes = ns::text::encode(string, encoding))
            pending.append(*bytes);
    };
    auto flush = [&] {
        // pending is cleared whether or not it was written.
        if (writing && !pending.empty())
            writing = appendPostDataInPieces(pending.bytes(), pending.length());
        pending = ns::Data();
    };
    text("--" + boundary + "\r\n");
    for (size_t i = 0; i < fields.size(); ++i) {
        const PostField& field = fields[i];
        text("Content-Disposition: form-data; name=\"" + quoted(field.key) + "\"\r\n\r\n");
        text(field.value.value_or(""));
        // A separator follows each field except the last one when there are no file parts; the
        // closing boundary brings its own leading CRLF.
        if (i + 1 < fields.size() || !parts.empty())
            text(separator);
    }
    for (size_t i = 0; i < parts.size() && writing; ++i) {
        const FilePart& part = *parts[i];
        text("Content-Disposition: form-data; name=\"" + quoted(part.key) + "\"; filename=\"" +
             quoted(part.fileName) + "\"\r\n");
        text("Content-Type: " + part.contentType + "\r\n\r\n");
        if (const auto* bytes = std::get_if<ns::Data>(&part.data)) {
            // Example: a 100 KB part joins pending, and the third one raises it past 256 KB, which
            // flushes. A 1 MB part first flushes what is pending, to keep the order, and then goes
            // out by itself.
            if (bytes->length() <= kGathered) {
                pending.append(*bytes);
                if (pending.length() >= kGathered)
                    flush();
            } else {
                flush();
                writing = writing && appendPostDataInPieces(bytes->bytes(), bytes->length());
            }
        } else {
            flush();
            // A file part is streamed from its path, after the headers pending before it have been
            // flushed.
            writing = writing && appendPostDataFromFileInPieces(std::get<std::string>(part.data));
        }
        if (i + 1 < parts.size())
            text(separator);
    }
    // The closing boundary ends with two hyphens; the final flush then writes it along with
    // anything still pending.
    text("\r\n--" + boundary + "--\r\n");
    flush();
}

bool WRFormDataRequest::appendPostString(const std::string& string)
{
    // Returns false and appends nothing when the string cannot be encoded.
    auto bytes = ns::text::encode(string, stringEncoding());
    if (!bytes)
        return false;
    appendPostData(*bytes);
    return true;
}

std::string WRFormDataRequest::encodeURL(const std::string& string) const
{
    // A string that cannot be escaped in the encoding becomes empty.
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
    std::vector<std::shared_ptr<const FilePart>> parts;
    {
        std::lock_guard guard(lock());
        parts = m_fileData;
    }
    // Copied without the request's lock: the parts' bytes may be large.
    std::vector<FilePart> copies;
    copies.reserve(parts.size());
    for (const auto& part : parts)
        copies.push_back(*part);
    return copies;
}

void WRFormDataRequest::setFileData(std::vector<FilePart> parts)
{
    std::vector<std::shared_ptr<const FilePart>> shared;
    shared.reserve(parts.size());
    // Each part is moved into its own shared pointer before the lock is taken, so the lock is held
    // only for the swap.
    for (auto& part : parts)
        shared.push_back(std::make_shared<const FilePart>(std::move(part)));
    std::lock_guard guard(lock());
    m_fileData = std::move(shared);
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
