/*
 * Checks HTTP Basic or Digest credentials against one user, password and realm, and builds the 401
 * or 407 challenge when they fail. check() reads the Authorization or Proxy-Authorization header,
 * depending on the party, and tests it with the scheme's rule in State; otherwise it returns a
 * challenge. For Digest, each challenge mints a random nonce that State records under its mutex,
 * and later Digest credentials pass only with a nonce from that set. guard() wraps a handler
 * around check(), and its copy shares the State, so nonces issued through either object are known
 * to both.
 */
#include "devserver/Authenticator.h"

#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devserver {

namespace {

std::string hex(const unsigned char* bytes, size_t length)
{
    // Each byte becomes two lower-case digits, high nibble first: the byte 0xA7 gives "a7", so 16
    // bytes give 32 characters.
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

std::string base64Decode(std::string_view text)
{
    // EVP_DecodeBlock writes 3 bytes per 4 input characters; the buffer holds one group more than
    // the whole groups of the input.
    std::string out((text.size() / 4 + 1) * 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    // A negative length means the text is not base64; the empty result never equals the
    // "user:password" text that basicPasses compares it with, since that text always holds a
    // colon.
    if (length < 0)
        return {};
    // EVP_DecodeBlock counts the padding as bytes.
    size_t padding = 0;
    // Counting '=' from the end: 8 characters ending in "==" decode to 6 bytes by
    // EVP_DecodeBlock's count, less 2, so 4 bytes remain.
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    out.resize(static_cast<size_t>(length) - padding);
    return out;
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    // The word must be followed by a space, so "Basic" alone or "Basicx" fail; letters compare
    // without case, so "basic " passes.
    if (text.size() <= word.size() || text[word.size()] != ' ')
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// The parameters of a Digest credential: name=value or name="value", separated by commas.
std::map<std::string, std::string> digestParameters(std::string_view text)
{
    std::map<std::string, std::string> parameters;
    size_t position = 0;
    while (position < text.size()) {
        // Skips the separators before each name; once no '=' is left, parsing stops.
        while (position < text.size() && (text[position] == ' ' || text[position] == ','))
            ++position;
        size_t equals = text.find('=', position);
        if (equals == std::string_view::npos)
            break;
        std::string name(text.substr(position, equals - position));
        position = equals + 1;
        std::string value;
        // Inside quotes a backslash keeps the next character as it is, so \" puts a quote into the
        // value; the closing quote is stepped over afterwards.
        if (position < text.size() && text[position] == '"') {
            ++position;
            while (position < text.size() && text[position] != '"') {
                if (text[position] == '\\' && position + 1 < text.size())
                    ++position;
                value += text[position++];
            }
            ++position;
        } else {
            // An unquoted value runs to the next comma or the end, with trailing spaces cut.
            size_t end = text.find(',', position);
            if (end == std::string_view::npos)
                end = text.size();
            value = std::string(text.substr(position, end - position));
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
            position = end;
        }
        // A name that appears twice keeps its last value.
        parameters[name] = value;
    }
    return parameters;
}

} // namespace

std::string md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_MAX_MD_SIZE bounds any digest; MD5 fills 16 bytes of it, so the text has 32 hex digits.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    return hex(digest, length);
}

struct Authenticator::State {
    Scheme scheme;
    Party party;
    std::string realm;
    std::string user;
    std::string password;
    mutable std::mutex mutex;
    // Mutable so that const checks can record nonces; every nonce handed out stays here, and a
    // credential passes with any of them, however often it is sent.
    mutable std::set<std::string> nonces;

    std::string newNonce() const
    {
        unsigned char bytes[16];
        RAND_bytes(bytes, sizeof bytes);
        std::string nonce = hex(bytes, sizeof bytes);
        std::lock_guard lock(mutex);
        nonces.insert(nonce);
        return nonce;
    }

    bool nonceIssued(const std::string& nonce) const
    {
        std::lock_guard lock(mutex);
        return nonces.contains(nonce);
    }

    bool basicPasses(std::string_view credentials) const
    {
        // The text after "Basic " must decode to exactly "user:password", case and all.
        return base64Decode(credentials) == user + ":" + password;
    }

    bool digestPasses(std::string_view credentials, const LoggedRequest& request) const
    {
        auto parameters = digestParameters(credentials);
        auto value = [&](const char* name) {
            auto found = parameters.find(name);
            return found == parameters.end() ? std::string() : found->second;
        };
        // Username, realm, an issued nonce and a uri equal to the request's target are all
        // required before any hash is computed.
        if (value("username") != user || value("realm") != realm || !nonceIssued(value("nonce")) ||
            value("uri") != request.target)
            return false;
        std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
        std::string ha2 = md5Hex(request.method + ":" + value("uri"));
        // With qop "auth" the expected response hashes HA1, nonce, nc, cnonce, "auth" and HA2;
        // without qop it hashes HA1, nonce and HA2 only. nc and cnonce are taken as sent.
        std::string expected = value("qop") == "auth"
                                   ? md5Hex(ha1 + ":" + value("nonce") + ":" + value("nc") + ":" +
                                            value("cnonce") + ":auth:" + ha2)
                                   : md5Hex(ha1 + ":" + value("nonce") + ":" + ha2);
        return value("response") == expected;
    }
};

Authenticator::Authenticator(Scheme scheme, Party party, std::string realm, std::string user,
                             std::string password)
    : m_state(std::make_shared<State>())
{
    m_state->scheme = scheme;
    m_state->party = party;
    m_state->realm = std::move(realm);
    m_state->user = std::move(user);
    m_state->password = std::move(password);
}

std::optional<Reply> Authenticator::check(const LoggedRequest& request) const
{
    const State& state = *m_state;
    bool proxy = state.party == Party::Proxy;
    // A server reads Authorization and a proxy reads Proxy-Authorization; the reply's status and
    // challenge header follow the same choice.
    auto credentials = request.header(proxy ? "Proxy-Authorization" : "Authorization");
    if (credentials) {
        std::string_view text = *credentials;
        // The offsets 6 and 7 are the lengths of "Basic " and "Digest ", which startsWithWord has
        // just matched.
        if (state.scheme == Scheme::Basic && startsWithWord(text, "Basic") &&
            state.basicPasses(text.substr(6)))
            return std::nullopt;
        if (state.scheme == Scheme::Digest && startsWithWord(text, "Digest") &&
            state.digestPasses(text.substr(7), request))
            return std::nullopt;
    }
    // A missing credential, a wrong one and one of the other scheme all get the same challenge;
    // each Digest challenge records a new nonce.
    std::string challenge = state.scheme == Scheme::Basic
                                ? "Basic realm=\"" + state.realm + "\""
                                : "Digest realm=\"" + state.realm + "\", qop=\"auth\", nonce=\"" +
                                      state.newNonce() + "\", algorithm=MD5";
    Reply reply = Reply::text(proxy ? "Proxy authentication required\n" : "Unauthorized\n",
                              proxy ? 407 : 401);
    reply.headers.emplace_back(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", challenge);
    return reply;
}

Handler Authenticator::guard(Handler inner) const
{
    // The copy shares m_state, so the handler keeps the State alive and sees the same nonces as
    // this object.
    Authenticator self = *this;
    return [self, inner = std::move(inner)](const LoggedRequest& request) {
        if (auto challenge = self.check(request))
            return *challenge;
        return inner(request);
    };
}

} // namespace devserver
