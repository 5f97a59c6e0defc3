#pragma once

// WRFormDataRequest is the request that posts a form: named text fields and named file parts,
// sent URL-encoded ("application/x-www-form-urlencoded") or as a multipart body
// ("multipart/form-data", a fresh boundary per request). A file part switches the request to the
// multipart form by itself, and such a body is written to a temporary file when the request
// starts and streamed from it. The feedback chat sends every message through one of these.
//
// Fields and parts are added by the caller before the request starts; the body is built on the
// thread that runs it, a piece at a time, each piece written under the request's lock, so that
// the accessors and the main thread's notices never wait for the whole of a large body. Text the
// request's encoding cannot write, and names or types that would break a part's header (a line
// break), fail the request with error 6 naming the field.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

class WRFormDataRequest : public WRHTTPRequest {
public:
    /// The body formats (postFormat).
    enum PostFormat : int32_t { MultipartFormDataPostFormat = 0, URLEncodedPostFormat = 1 };

    /// A text field: its name and its text (none for a field added without a value: sent as
    /// empty text).
    struct PostField {
        std::string key;
        std::optional<std::string> value;
    };
    /// A file part: its bytes in memory, or the path of a file read when the body is built.
    struct FilePart {
        std::string key;
        std::string fileName;
        std::string contentType;
        std::variant<ns::Data, std::string> data;
    };

    /// A POST form request for `url`, URL-encoded in UTF-8, without persistent connections.
    explicit WRFormDataRequest(std::optional<ns::URL> url);

    static std::shared_ptr<WRFormDataRequest> requestWithURL(std::optional<ns::URL> url);

    /// Appends a text field with the value's text (a number as its decimal text).
    void addPostValue(const ns::Value& value, const std::string& forKey);
    /// Replaces every text field named `forKey` by one with this value.
    void setPostValue(const ns::Value& value, const std::string& forKey);

    /// Appends a file part of these bytes, named "file", of type "application/octet-stream".
    void addData(const ns::Data& data, const std::string& forKey);
    /// Appends a file part of these bytes; no content type means "application/octet-stream".
    void addData(const ns::Data& data, const std::string& withFileName,
                 const std::optional<std::string>& andContentType, const std::string& forKey);
    /// The same after removing every file part named `forKey`.
    void setData(const ns::Data& data, const std::string& forKey);
    void setData(const ns::Data& data, const std::string& withFileName,
                 const std::optional<std::string>& andContentType, const std::string& forKey);

    /// Appends a part read from the file at `path` when the body is built, named after the
    /// file, of the type its extension gives. A path where no file exists (or a directory)
    /// fails the request at once with error 6; the part is added all the same.
    void addFile(const std::string& path, const std::string& forKey);
    void addFile(const std::string& path, const std::optional<std::string>& withFileName,
                 const std::optional<std::string>& andContentType, const std::string& forKey);
    /// The same after removing every file part named `forKey`.
    void setFile(const std::string& path, const std::string& forKey);
    void setFile(const std::string& path, const std::optional<std::string>& withFileName,
                 const std::optional<std::string>& andContentType, const std::string& forKey);

    /// Builds the form body once (a file part makes it multipart, streamed from a temporary
    /// file), then the base body: its length and "Content-Length". Without fields or parts the
    /// request goes without a body.
    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    /// Appends `string` in stringEncoding(); false (nothing appended) when it cannot be written.
    bool appendPostString(const std::string& string);
    /// `string` percent-escaped for a URL-encoded body: everything but ASCII letters, digits,
    /// "-", "_" and "." becomes "%XX" per byte in stringEncoding(); "" when it cannot be
    /// written.
    std::string encodeURL(const std::string& string) const;

    std::shared_ptr<WRHTTPRequest> copy() const override;

    std::vector<PostField> postData() const;
    void setPostData(std::vector<PostField> fields);
    std::vector<FilePart> fileData() const;
    void setFileData(std::vector<FilePart> parts);
    int32_t postFormat() const;
    void setPostFormat(int32_t format);
    ns::StringEncoding stringEncoding() const;
    void setStringEncoding(ns::StringEncoding encoding);

    std::string className() const override { return "WRFormDataRequest"; }

protected:
    std::shared_ptr<WRHTTPRequest> makeRequest(std::optional<ns::URL> url) const override;

private:
    /// Checks what the body will carry; false (the request failed with error 6) when a text
    /// cannot be written or a part's header would break.
    bool checkFormForWriting(bool multipart);
    void removeFileParts(const std::string& key);

    std::vector<PostField> m_postData;
    // The parts do not change once added: a build (and a copy of the request) shares them.
    std::vector<std::shared_ptr<const FilePart>> m_fileData;
    int32_t m_postFormat = URLEncodedPostFormat;
    ns::StringEncoding m_stringEncoding = ns::kUTF8StringEncoding;
};
