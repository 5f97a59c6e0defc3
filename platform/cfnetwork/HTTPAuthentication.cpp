/*
 * Turns the challenge header of a 401 or 407 response into an HTTPAuthentication object and builds
 * the "Authorization" values for Basic, Digest and NTLM. parseChallenges splits the header into
 * challenges, createFromResponse ranks them and keeps the strongest one it can answer, and
 * authorization() builds the value for a request; NTLM's legs live in the NTLMHandshake the
 * request holds. credentialsMetChallenge is told when a request carrying these credentials meets
 * another challenge: it passes NTLM on to its next leg, renews a stale Digest nonce, or else marks
 * the object invalid. The parameters, nonce count, applied user and error change after
 * construction and are guarded by m_mutex.
 */
#include "cfnetwork/HTTPAuthentication.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NTLMHandshake.h"
#include "cfnetwork/NetworkErrors.h"
#include "commoncrypto/Digest.h"
#include "foundation/Base64.h"
#include "foundation/Text.h"
#include "security/Random.h"

namespace cf {

namespace {

// One parsed challenge; the parser lower-cases parameter names and unquotes their values.
struct Challenge {
    std::string scheme;
    std::map<std::string, std::string> parameters;
    // A token68 blob in place of parameters (NTLM's messages).
    std::optional<std::string> token;
};

// Token characters are the alphanumerics plus the listed punctuation; '=' is not among them, so a
// name or blob stops before it.
bool isTokenCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~/").find(c) != std::string_view::npos;
}

// The challenges of a "WWW-Authenticate" or "Proxy-Authenticate" value (several fields arrive
// joined by ", "): each a scheme with name=value parameters, or with a token68 blob (NTLM).
std::vector<Challenge> parseChallenges(std::string_view text)
{
    std::vector<Challenge> challenges;
    size_t position = 0;
    auto skipSpaces = [&] {
        while (position < text.size() && (text[position] == ' ' || text[position] == '\t'))
            ++position;
    };
    auto readToken = [&] {
        size_t start = position;
        while (position < text.size() && isTokenCharacter(text[position]))
            ++position;
        return text.substr(start, position - start);
    };
    // Each pass reads one challenge; the separators before it (spaces, tabs, commas) are skipped
    // first.
    while (position < text.size()) {
        while (position < text.size() &&
               (text[position] == ' ' || text[position] == '\t' || text[position] == ','))
            ++position;
        std::string_view scheme = readToken();
        // A character that cannot start a scheme ends the parse, and the rest of the text is
        // ignored.
        if (scheme.empty())
            break;
        Challenge challenge{std::string(scheme), {}, std::nullopt};
        bool first = true;
        // Reads parameters separated by commas until an item is not a name=value, which then
        // belongs to the next challenge.
        while (true) {
            size_t before = position;
            skipSpaces();
            size_t nameStart = position;
            std::string_view name = readToken();
            skipSpaces();
            // A name counts as a parameter only when a single '=' follows with more text after it;
            // "TlRM==" or a blob ending in "=" fails this, so base64 padding is read as a token68
            // blob.
            bool assignment = !name.empty() && position < text.size() && text[position] == '=' &&
                              position + 1 < text.size() && text[position + 1] != '=' &&
                              text[position + 1] != ',';
            if (!assignment) {
                // Only the first item after a scheme can be a blob. For "Basic realm=x, Digest
                // nonce=y", the item after the comma reads "Digest" and then 'n', not '='; because
                // first is false, position goes back so that the outer loop reads "Digest" as a
                // scheme.
                if (first && !name.empty()) {
                    // A token68 blob: no parameters to read.
                    while (position < text.size() && text[position] != ',')
                        ++position;
                    std::string_view token = text.substr(nameStart, position - nameStart);
                    while (!token.empty() && (token.back() == ' ' || token.back() == '\t'))
                        token.remove_suffix(1);
                    challenge.token = std::string(token);
                } else {
                    position = before; // the next challenge begins here
                }
                break;
            }
            ++position; // "="
            skipSpaces();
            std::string value;
            // Inside quotes, a backslash takes the next character literally; the closing quote is
            // stepped over below.
            if (position < text.size() && text[position] == '"') {
                ++position;
                while (position < text.size() && text[position] != '"') {
                    if (text[position] == '\\' && position + 1 < text.size())
                        ++position;
                    value += text[position++];
                }
                ++position;
            } else {
                size_t start = position;
                // An unquoted value ends at a comma or a space.
                while (position < text.size() && text[position] != ',' && text[position] != ' ')
                    ++position;
                value = std::string(text.substr(start, position - start));
            }
            // A repeated parameter name keeps the last value; names are lower-cased, so lookups
            // such as "nonce" match any spelling.
            challenge.parameters[ns::text::lowercase(name)] = std::move(value);
            first = false;
            skipSpaces();
            if (position >= text.size() || text[position] != ',')
                break;
            ++position;
        }
        challenges.push_back(std::move(challenge));
    }
    return challenges;
}

// Matches the four known scheme names without regard to case and returns the constant's spelling,
// so later comparisons with the constants hold; an unknown scheme keeps the spelling the challenge
// gave it.
std::string canonicalScheme(std::string_view scheme)
{
    std::string lower = ns::text::lowercase(scheme);
    for (const char* known : {kHTTPAuthenticationSchemeBasic, kHTTPAuthenticationSchemeDigest,
                              kHTTPAuthenticationSchemeNTLM, kHTTPAuthenticationSchemeNegotiate}) {
        if (lower == ns::text::lowercase(known))
            return known;
    }
    return std::string(scheme);
}

// qop is a comma list: true when any item, trimmed of spaces, is "auth" in any case. "auth-int,
// auth" gives true; "auth-int" alone gives false.
bool qopOffersAuth(const std::map<std::string, std::string>& parameters)
{
    auto qop = parameters.find("qop");
    if (qop == parameters.end())
        return false;
    std::string_view list = qop->second;
    size_t position = 0;
    // The loop runs while position is at most the size, so an empty last item is still checked;
    // position = end + 1 then passes the size and the loop stops.
    while (position <= list.size()) {
        size_t end = list.find(',', position);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(position, end - position);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        if (ns::text::lowercase(item) == "auth")
            return true;
        position = end + 1;
    }
    return false;
}

// Digest with an algorithm and quality of protection this side computes.
bool isSupportedDigest(const Challenge& challenge)
{
    // With no algorithm parameter the challenge means MD5; a nonce is required, and qop must be
    // absent or offer "auth".
    auto algorithm = challenge.parameters.find("algorithm");
    std::string name =
        algorithm == challenge.parameters.end() ? "md5" : ns::text::lowercase(algorithm->second);
    bool qopUsable = !challenge.parameters.contains("qop") || qopOffersAuth(challenge.parameters);
    return (name == "md5" || name == "md5-sess") && challenge.parameters.contains("nonce") &&
           qopUsable;
}

const char* challengeField(bool proxy)
{
    return proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The request target as a Digest credential names it: the path and query for a server; for a
// proxy the whole URL (the target of a forwarded request) or, for "https", the tunnel's host and
// port.
std::string digestURI(const HTTPMessage& request, bool proxy)
{
    const ns::URL& url = *request.requestURL();
    std::string scheme = ns::text::lowercase(url.scheme());
    if (proxy && scheme == "https")
        return url.host().value_or("") + ":" + std::to_string(url.port().value_or(443));
    if (proxy) {
        std::string whole = url.absoluteString();
        return whole.substr(0, whole.find('#'));
    }
    std::string target = url.encodedPath().empty() ? "/" : url.encodedPath();
    if (url.query())
        target += "?" + *url.query();
    return target;
}

} // namespace

// Key is private, so only the class itself (createFromResponse, through make_shared) can
// construct. Any other scheme, Negotiate included, gives an object invalid from the start that
// still reports its scheme.
HTTPAuthentication::HTTPAuthentication(Key, bool proxy, std::string scheme,
                                       std::map<std::string, std::string> parameters)
    : m_proxy(proxy), m_scheme(std::move(scheme)), m_parameters(std::move(parameters))
{
    if (m_scheme != kHTTPAuthenticationSchemeBasic && m_scheme != kHTTPAuthenticationSchemeDigest &&
        m_scheme != kHTTPAuthenticationSchemeNTLM)
        m_invalid = ns::Error::withDescription(
            kStreamErrorDomainHTTP, HTTPStreamErrorCode::kAuthenticationTypeUnsupported,
            "The authentication scheme " + m_scheme + " is not supported");
}

std::shared_ptr<HTTPAuthentication>
HTTPAuthentication::createFromResponse(const HTTPMessage& response)
{
    // Only a complete response head with status 401 or 407 yields an object.
    if (response.isRequest() || !response.isHeaderComplete())
        return nullptr;
    int status = response.responseStatusCode();
    if (status != 401 && status != 407)
        return nullptr;
    bool proxy = status == 407;
    auto field = response.headerFieldValue(challengeField(proxy));
    if (!field)
        return nullptr;
    auto challenges = parseChallenges(*field);
    if (challenges.empty())
        return nullptr;
    // The strongest scheme this side answers wins: Digest, then NTLM (whose password never goes
    // over the wire either), then Basic. An NTLM token that does not read loses to the others.
    const Challenge* chosen = nullptr;
    // For "Basic realm=a, Digest nonce=n, algorithm=SHA-256" the Digest ranks 0 and Basic ranks 1,
    // so Basic is chosen. A bare "NTLM" with no token ranks 2.
    auto rank = [](const Challenge& challenge) {
        std::string scheme = canonicalScheme(challenge.scheme);
        if (scheme == kHTTPAuthenticationSchemeDigest && isSupportedDigest(challenge))
            return 3;
        if (scheme == kHTTPAuthenticationSchemeNTLM &&
            (!challenge.token || ntlm::readChallengeToken(*challenge.token, nullptr)))
            return 2;
        if (scheme == kHTTPAuthenticationSchemeBasic)
            return 1;
        return 0;
    };
    for (const auto& challenge : challenges) {
        // Ties keep the challenge listed first; when all rank 0 the first is chosen, and the
        // constructor or the Digest check below marks it invalid.
        if (!chosen || rank(challenge) > rank(*chosen))
            chosen = &challenge;
    }
    std::string scheme = canonicalScheme(chosen->scheme);
    auto authentication =
        std::make_shared<HTTPAuthentication>(Key{}, proxy, scheme, chosen->parameters);
    // m_invalid is written under the mutex here as everywhere else, and refuseUnreadableChallenge
    // expects the mutex held.
    std::lock_guard lock(authentication->m_mutex);
    // An unsupported Digest is chosen only when no other challenge ranks above 0.
    if (scheme == kHTTPAuthenticationSchemeDigest && !isSupportedDigest(*chosen)) {
        authentication->m_invalid = ns::Error::withDescription(
            kStreamErrorDomainHTTP, HTTPStreamErrorCode::kAuthenticationTypeUnsupported,
            "The Digest challenge asks for an algorithm or protection that is not supported");
    }
    // The challenge itself is answered only by the request whose stream met it; an object made
    // from it checks that it reads.
    std::string failure;
    if (scheme == kHTTPAuthenticationSchemeNTLM && chosen->token &&
        !ntlm::readChallengeToken(*chosen->token, &failure))
        authentication->refuseUnreadableChallenge(failure);
    return authentication;
}

bool HTTPAuthentication::isValid(std::optional<ns::Error>* error) const
{
    std::lock_guard lock(m_mutex);
    // error is written only when the object is invalid; when it is valid, *error is left as it
    // was.
    if (m_invalid && error)
        *error = m_invalid;
    return !m_invalid;
}

std::string HTTPAuthentication::method() const
{
    return m_scheme;
}

std::optional<std::string> HTTPAuthentication::realm() const
{
    std::lock_guard lock(m_mutex);
    auto found = m_parameters.find("realm");
    if (found == m_parameters.end())
        return std::nullopt;
    return found->second;
}

bool HTTPAuthentication::requiresAccountDomain() const
{
    return m_scheme == kHTTPAuthenticationSchemeNTLM;
}

bool HTTPAuthentication::requiresUserNameAndPassword() const
{
    return m_scheme != kHTTPAuthenticationSchemeNegotiate;
}

std::optional<std::string>
HTTPAuthentication::authorization(const HTTPMessage& request, const std::string& user,
                                  const std::string& password, const std::string& domain,
                                  std::shared_ptr<NTLMHandshake>& handshake,
                                  std::optional<ns::Error>* error)
{
    std::lock_guard lock(m_mutex);
    if (m_invalid) {
        if (error)
            *error = m_invalid;
        return std::nullopt;
    }
    // Recorded before the scheme branches, so credentialsMetChallenge can tell a refused empty
    // user name from refused credentials.
    m_appliedUser = user;
    if (m_scheme == kHTTPAuthenticationSchemeNTLM)
        return ntlmAuthorization({user, domain, password, ""}, handshake, error);
    // Any NTLM handshake the request held is dropped, since the other schemes use none.
    handshake.reset();
    if (m_scheme == kHTTPAuthenticationSchemeBasic)
        return "Basic " + ns::base64::encode(user + ":" + password);

    auto parameter = [this](const char* name) {
        auto found = m_parameters.find(name);
        return found == m_parameters.end() ? std::string() : found->second;
    };
    std::string realm = parameter("realm");
    std::string nonce = parameter("nonce");
    std::string algorithm = parameter("algorithm");
    bool useQop = qopOffersAuth(m_parameters);
    std::string uri = digestURI(request, m_proxy);
    // A fresh client nonce for each call, used by md5-sess and by qop.
    std::array<uint8_t, 8> random{};
    sec::copyRandomBytes(random);
    std::string cnonce = cc::hexString(random);
    // The count goes up before use, so the first request sends "00000001"; nine bytes hold eight
    // hex digits and the terminator. A stale nonce renewal resets it to 0.
    char count[9];
    std::snprintf(count, sizeof count, "%08x", ++m_nonceCount);

    // HA1 from user, realm and password; md5-sess hashes it again with nonce and cnonce. With qop
    // the response takes nc, cnonce and "auth"; without qop it is MD5(HA1:nonce:HA2). Only "auth"
    // is ever answered, even when the server also offers "auth-int".
    std::string ha1 = cc::md5Hex(user + ":" + realm + ":" + password);
    if (ns::text::lowercase(algorithm) == "md5-sess")
        ha1 = cc::md5Hex(ha1 + ":" + nonce + ":" + cnonce);
    std::string ha2 = cc::md5Hex(request.requestMethod() + ":" + uri);
    std::string response =
        useQop ? cc::md5Hex(ha1 + ":" + nonce + ":" + count + ":" + cnonce + ":auth:" + ha2)
               : cc::md5Hex(ha1 + ":" + nonce + ":" + ha2);
    std::string value = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) +
                        ", nonce=" + quoted(nonce) + ", uri=" + quoted(uri) +
                        ", response=" + quoted(response);
    // The algorithm is sent back unquoted, as the challenge spelled it.
    if (!algorithm.empty())
        value += ", algorithm=" + algorithm;
    if (m_parameters.contains("opaque"))
        value += ", opaque=" + quoted(parameter("opaque"));
    if (useQop)
        value += ", qop=auth, nc=" + std::string(count) + ", cnonce=" + quoted(cnonce);
    return value;
}

std::optional<std::string>
HTTPAuthentication::ntlmAuthorization(const ntlm::Account& account,
                                      std::shared_ptr<NTLMHandshake>& handshake,
                                      std::optional<ns::Error>* error)
{
    // With no handshake, or one that gives no challenge, the first leg is sent again.
    auto challenge = handshake ? handshake->takeChallenge() : std::nullopt;
    if (!challenge) {
        // Without a challenge of its own to answer, the request starts a handshake (again): a new
        // request, or a new connection, authenticates afresh.
        handshake = std::make_shared<NTLMHandshake>(account);
        // The negotiate message carries no account data; the new handshake keeps the account for
        // the authenticate message.
        return "NTLM " + ns::base64::encode(std::span<const uint8_t>(ntlm::negotiateMessage()));
    }
    std::string failure;
    auto message = ntlm::authenticateMessage(*challenge, account,
                                             ntlm::ClientEntropy::fresh(*challenge), &failure);
    // A challenge that cannot be answered invalidates the whole object, so later applications fail
    // with the same error.
    if (!message) {
        m_invalid = ns::Error::withDescription(
            kStreamErrorDomainHTTP, HTTPStreamErrorCode::kAuthenticationTypeUnsupported, failure);
        if (error)
            *error = m_invalid;
        return std::nullopt;
    }
    return "NTLM " + ns::base64::encode(std::span<const uint8_t>(*message));
}

// The caller holds m_mutex.
void HTTPAuthentication::refuseUnreadableChallenge(const std::string& failure)
{
    m_invalid = ns::Error::withDescription(
        kStreamErrorDomainHTTP, HTTPStreamErrorCode::kAuthenticationTypeUnsupported,
        std::string(m_proxy ? "The proxy" : "The server") +
            " sent an NTLM challenge that does not read: " + failure);
}

void HTTPAuthentication::credentialsMetChallenge(const HTTPMessage& response,
                                                 NTLMHandshake* handshake)
{
    // Parsing reads only the response, so it runs before the lock is taken.
    auto field = response.headerFieldValue(challengeField(m_proxy));
    auto challenges = field ? parseChallenges(*field) : std::vector<Challenge>();
    std::lock_guard lock(m_mutex);
    if (m_invalid)
        return;
    if (m_scheme == kHTTPAuthenticationSchemeNTLM && handshake) {
        // The answer to the request's negotiate message is its second leg, not a refusal.
        auto ntlmChallenge =
            std::find_if(challenges.begin(), challenges.end(), [](const auto& each) {
                return canonicalScheme(each.scheme) == kHTTPAuthenticationSchemeNTLM && each.token;
            });
        if (ntlmChallenge != challenges.end()) {
            std::string failure;
            // Kept means the handshake now holds the challenge for the request's next application;
            // Unreadable invalidates the object; NotAwaited means the handshake was not waiting
            // for one, so the challenge counts as a refusal below.
            switch (handshake->meetChallenge(*ntlmChallenge->token, &failure)) {
            case NTLMHandshake::Met::Kept: return;
            case NTLMHandshake::Met::Unreadable: refuseUnreadableChallenge(failure); return;
            case NTLMHandshake::Met::NotAwaited: break;
            }
        }
    }
    if (m_scheme == kHTTPAuthenticationSchemeDigest) {
        // A stale nonce is no refusal: the credentials were right, the nonce has run out.
        for (const auto& challenge : challenges) {
            auto stale = challenge.parameters.find("stale");
            if (canonicalScheme(challenge.scheme) == kHTTPAuthenticationSchemeDigest &&
                stale != challenge.parameters.end() &&
                ns::text::lowercase(stale->second) == "true" && isSupportedDigest(challenge)) {
                // The new challenge's parameters, and so its nonce, replace the old ones and
                // counting restarts; the object stays valid.
                m_parameters = challenge.parameters;
                m_nonceCount = 0;
                return;
            }
        }
    }
    // Anything else is a refusal; an empty user name gives the bad-user-name code, otherwise bad
    // password.
    bool noUser = m_appliedUser.empty();
    m_invalid = ns::Error::withDescription(
        kStreamErrorDomainHTTP,
        noUser ? HTTPStreamErrorCode::kAuthenticationBadUserName
               : HTTPStreamErrorCode::kAuthenticationBadPassword,
        std::string(m_proxy ? "The proxy" : "The server") + " refused the " +
            (noUser ? "empty user name" : "credentials of \"" + m_appliedUser + "\""));
}

std::string HTTPAuthentication::description() const
{
    // realm() and isValid() each take the mutex, which is not recursive, so description must run
    // without holding it.
    auto name = realm();
    return "<CFHTTPAuthentication: " + m_scheme + (name ? " realm=" + *name : "") +
           (m_proxy ? " (proxy)" : "") + (isValid() ? "" : " invalid") + ">";
}

} // namespace cf
