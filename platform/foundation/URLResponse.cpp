/*
 * Turns what a URL load reported into response objects. parseContentType splits a Content-Type
 * value into a lower-cased MIME type and a charset. HTTPURLResponse runs its header fields through
 * that parser and through a Content-Length reader to fill the base URLResponse, then keeps the
 * status, version and fields itself. Descriptions print the class name, address and URL, and a
 * static table gives lower-case reason phrases for status codes.
 */
#include "foundation/URLResponse.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/Text.h"

namespace ns {

namespace {

// Strips spaces and tabs at both ends; an all-blank or empty text gives an empty string.
std::string trimmed(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return "";
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string address(const void* object)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

} // namespace

ContentType parseContentType(std::string_view value)
{
    // For Text/HTML; Charset="UTF-8" the result is mimeType text/html and charset UTF-8, because
    // only the type is lower-cased.
    ContentType result;
    size_t semicolon = value.find(';');
    std::string type = text::lowercase(trimmed(value.substr(0, semicolon)));
    if (!type.empty())
        result.mimeType = type;
    // Walks each parameter between semicolons. For the last one, next is npos and the length
    // wraps, which substr clamps to the rest of the value. Parameters without = or not named
    // charset (in any case) are skipped, and a later charset replaces an earlier one.
    while (semicolon != std::string_view::npos) {
        size_t next = value.find(';', semicolon + 1);
        std::string parameter = trimmed(value.substr(semicolon + 1, next - semicolon - 1));
        semicolon = next;
        size_t equals = parameter.find('=');
        if (equals == std::string::npos ||
            text::lowercase(trimmed(parameter.substr(0, equals))) != "charset")
            continue;
        std::string charset = trimmed(parameter.substr(equals + 1));
        // Only a pair of enclosing quotes is removed; a lone quote stays, and an empty value
        // leaves charset unset.
        if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
            charset = charset.substr(1, charset.size() - 2);
        if (!charset.empty())
            result.charset = charset;
    }
    return result;
}

URLResponse::URLResponse(ns::URL url, std::optional<std::string> MIMEType,
                         int64_t expectedContentLength, std::optional<std::string> textEncodingName)
    : m_url(std::move(url)), m_mimeType(std::move(MIMEType)),
      m_expectedContentLength(expectedContentLength),
      m_textEncodingName(std::move(textEncodingName))
{}

std::string URLResponse::suggestedFilename() const
{
    std::string last = m_url.lastPathComponent();
    // An empty last component or a bare "/" gives the placeholder.
    if (last.empty() || last == "/")
        return "Unknown";
    return last;
}

std::string URLResponse::description() const
{
    return "<" + className() + ": " + address(this) + "> { URL: " + m_url.absoluteString() + " }";
}

namespace {

ContentType contentTypeOf(const HTTPHeaderFields& fields)
{
    if (auto value = fields.value("Content-Type"))
        return parseContentType(*value);
    return {};
}

int64_t contentLengthOf(const HTTPHeaderFields& fields)
{
    auto value = fields.value("Content-Length");
    // Only digits, spaces and tabs pass, so -5 or 12abc give kUnknownLength. strtoll skips leading
    // blanks, so " 42" gives 42.
    if (!value || value->empty() || value->find_first_not_of("0123456789 \t") != std::string::npos)
        return URLResponse::kUnknownLength;
    return std::strtoll(value->c_str(), nullptr, 10);
}

} // namespace

// The base is built before the members, so headerFields is still intact when it is read here and
// only then moved into m_headerFields.
HTTPURLResponse::HTTPURLResponse(ns::URL url, int statusCode, std::string HTTPVersion,
                                 HTTPHeaderFields headerFields)
    : URLResponse(std::move(url), contentTypeOf(headerFields).mimeType,
                  contentLengthOf(headerFields), contentTypeOf(headerFields).charset),
      m_statusCode(statusCode), m_httpVersion(std::move(HTTPVersion)),
      m_headerFields(std::move(headerFields))
{}

std::string HTTPURLResponse::localizedStringForStatusCode(int statusCode)
{
    switch (statusCode) {
    case 100: return "continue";
    case 101: return "switching protocols";
    case 200: return "no error";
    case 201: return "created";
    case 202: return "accepted";
    case 203: return "non-authoritative information";
    case 204: return "no content";
    case 205: return "reset content";
    case 206: return "partial content";
    case 300: return "multiple choices";
    case 301: return "moved permanently";
    case 302: return "found";
    case 303: return "see other";
    case 304: return "not modified";
    case 305: return "needs proxy";
    case 307: return "temporarily redirected";
    case 308: return "permanently redirected";
    case 400: return "bad request";
    case 401: return "unauthorized";
    case 402: return "payment required";
    case 403: return "forbidden";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 406: return "unacceptable";
    case 407: return "proxy authentication required";
    case 408: return "request timed out";
    case 409: return "conflict";
    case 410: return "no longer exists";
    case 411: return "length required";
    case 412: return "precondition failed";
    case 413: return "request too large";
    case 414: return "requested URL too long";
    case 415: return "unsupported media type";
    case 416: return "requested range not satisfiable";
    case 417: return "expectation failed";
    case 500: return "internal server error";
    case 501: return "unimplemented";
    case 502: return "bad gateway";
    case 503: return "service unavailable";
    case 504: return "gateway timed out";
    case 505: return "unsupported version";
    default: break;
    }
    // Codes without their own phrase fall back to their hundred, so 418 gives client error; any
    // other code, such as 599, 0 or 600, gives server error.
    if (statusCode >= 100 && statusCode < 200)
        return "informational";
    if (statusCode >= 200 && statusCode < 300)
        return "success";
    if (statusCode >= 300 && statusCode < 400)
        return "redirected";
    if (statusCode >= 400 && statusCode < 500)
        return "client error";
    return "server error";
}

std::string HTTPURLResponse::description() const
{
    // The URL comes through the accessor, since m_url is private to the base.
    return "<" + className() + ": " + address(this) + "> { URL: " + URL().absoluteString() +
           " } { Status Code: " + std::to_string(m_statusCode) +
           ", Headers: " + Value(m_headerFields.toDictionary()).description() + " }";
}

} // namespace ns
