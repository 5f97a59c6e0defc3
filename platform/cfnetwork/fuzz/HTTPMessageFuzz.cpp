// libFuzzer target for what the CF-style streams read off the wire: a response head and body
// (status line, header fields), its authentication challenge answered with credentials, and its
// cookies; the same bytes as a request head. The bytes arrive in two pieces cut where the first
// byte says. Anything must be read or refused without a crash, a leak, undue memory or time, or
// undefined behaviour, and reading in pieces must give what reading at once gives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "foundation/Error.h"
#include "foundation/HTTPCookie.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "foundation/fuzz/FuzzSupport.h"

// Each seed is one head: a JSON body, Basic, Digest, NTLM and Negotiate challenges, a redirect
// with several cookie attributes, a request head, and a chunked body after a folded header line.
std::vector<std::string> fuzzSeeds()
{
    return {
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
        "2\r\n\r\n{}",
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"chat\"\r\n\r\n",
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest "
        "realm=\"proxy\", nonce=\"dcd98b7102dd2f0e\", qop=\"auth,auth-int\", algorithm=MD5, "
        "opaque=\"5ccc069c\"\r\n\r\n",
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nWWW-Authenticate: "
        "Negotiate\r\n\r\n",
        "HTTP/1.0 302 Found\r\nLocation: http://other.example/\r\nSet-Cookie: a=1; Path=/; "
        "Max-Age=60, b=2; Domain=.example.com; Expires=Wed, 09 Jun 2021 10:18:14 GMT; "
        "Secure; HttpOnly\r\n\r\n",
        "GET /path?q=1 HTTP/1.1\r\nHost: www.example.com\r\nCookie: a=1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n folded: "
        "value\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
    };
}

namespace {

struct Read {
    bool accepted = true;
    std::shared_ptr<cf::HTTPMessage> message;
};

// A cut equal to the size makes the second append empty. The second append is skipped once the
// first is refused, so a refused piece ends the read just as a refused whole would.
Read readMessage(std::string_view bytes, size_t cut, bool isRequest)
{
    Read read;
    read.message = cf::HTTPMessage::createEmpty(isRequest);
    read.accepted = read.message->appendBytes(bytes.substr(0, cut));
    if (read.accepted)
        read.accepted = read.message->appendBytes(bytes.substr(cut));
    return read;
}

void answerChallenge(const cf::HTTPMessage& response)
{
    auto authentication = cf::HTTPAuthentication::createFromResponse(response);
    if (!authentication)
        return;
    // These calls only exercise the getters on a fuzzed challenge; their results are not checked.
    std::optional<ns::Error> error;
    (void)authentication->isValid(&error);
    (void)authentication->method();
    (void)authentication->realm();
    (void)authentication->requiresAccountDomain();
    (void)authentication->description();
    auto request = cf::HTTPMessage::createRequest(
        "GET", *ns::URL::URLWithString("http://www.example.com/dir/index.html"),
        cf::kHTTPVersion1_1);
    // All three credentials are given, so schemes that need an account domain have one too.
    ns::Dictionary credentials{{cf::kHTTPAuthenticationUsername, "user"},
                               {cf::kHTTPAuthenticationPassword, "pass"},
                               {cf::kHTTPAuthenticationAccountDomain, "DOMAIN"}};
    std::optional<ns::Error> applyError;
    // A refusal must come with an error describing it.
    if (!request->applyCredentialDictionary(authentication, credentials, &applyError))
        fuzz::check(applyError.has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes = fuzz::bytesOf(data, size);
    // The first byte picks a cut in [0, size]; for example, size 10 and first byte 23 give 23 % 11
    // = 1, splitting after the first byte.
    size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    for (bool isRequest : {false, true}) {
        Read whole = readMessage(bytes, bytes.size(), isRequest);
        Read pieces = readMessage(bytes, cut, isRequest);
        // Reading in pieces must give the same acceptance, head state, fields and body as reading
        // at once.
        fuzz::check(whole.accepted == pieces.accepted);
        if (!whole.accepted)
            continue;
        fuzz::check(whole.message->isHeaderComplete() == pieces.message->isHeaderComplete());
        fuzz::check(whole.message->allHeaderFields() == pieces.message->allHeaderFields());
        fuzz::check(whole.message->body() == pieces.message->body());
        (void)whole.message->description();
        // Status, challenge and cookies apply only to a response whose head is complete.
        if (isRequest || !whole.message->isHeaderComplete())
            continue;
        fuzz::check(whole.message->responseStatusCode() == pieces.message->responseStatusCode());
        answerChallenge(*whole.message);
        auto url = ns::URL::URLWithString("http://www.example.com/dir/index.html");
        // Cookies are read against a fixed URL and then turned back into request fields to
        // exercise both directions.
        auto cookies =
            ns::HTTPCookie::cookiesWithResponseHeaderFields(whole.message->headerFields(), *url);
        (void)ns::HTTPCookie::requestHeaderFieldsWithCookies(cookies);
    }
    return 0;
}
