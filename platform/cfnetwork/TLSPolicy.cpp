/*
 * Turns an SSL settings dictionary into a TLSPolicy and puts it into force on a libcurl easy
 * handle backed by OpenSSL. fromSettings reads the flags, the optional peer name and a client
 * identity with its chain certificates. apply sets curl's options and registers configureContext,
 * which curl calls with each new connection's SSL_CTX. configureContext stores a copy of the
 * policy in that context (freePolicy deletes it with the context), installs verifyChain and loads
 * the identity. During the handshake, verifyChain runs OpenSSL's check with acceptAllowedProblems
 * clearing the errors the policy permits, then checks the peer name; isTLSFailure and
 * secureTransportCode classify curl's result afterwards.
 */
#include "cfnetwork/TLSPolicy.h"

#include <memory>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/StreamProperties.h"
#include "security/Certificate.h"
#include "security/Identity.h"

namespace cf {

namespace {

// A single deleter overloaded per OpenSSL type, so each Owned<T> reaches the matching free
// function through overload resolution.
struct Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
template <class T> using Owned = std::unique_ptr<T, Deleter>;

// Parses one DER certificate, or returns null when the bytes do not parse; d2i_X509 advances the
// cursor it is given, so a local copy of the data's pointer is passed.
Owned<X509> certificateOf(const ns::Data& der)
{
    const unsigned char* cursor = der.bytes();
    return Owned<X509>(d2i_X509(nullptr, &cursor, static_cast<long>(der.length())));
}

// Reads a PKCS#8 private key and converts it to an EVP_PKEY, giving null if either step fails; the
// intermediate info is freed on return in every case.
Owned<EVP_PKEY> keyOf(const ns::Data& der)
{
    const unsigned char* cursor = der.bytes();
    Owned<PKCS8_PRIV_KEY_INFO> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.length())));
    return Owned<EVP_PKEY>(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
}

// The SSL context of a connection owns a copy of its stream's policy: the connection outlives
// the stream when it is kept for the next one.
void freePolicy(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*)
{
    std::unique_ptr<TLSPolicy> owned(static_cast<TLSPolicy*>(pointer));
}

int policyIndex()
{
    // Allocated once per process by the static's initialisation and shared by every context;
    // registering freePolicy here is what makes a context delete its policy copy when the context
    // is freed.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freePolicy);
    return index;
}

// The errors meaning the chain does not end at a trusted root; allowsAnyRoot accepts exactly these
// six.
bool isRootProblem(int error)
{
    return error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT ||
           error == X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN ||
           error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
           error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT ||
           error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE ||
           error == X509_V_ERR_CERT_UNTRUSTED;
}

// Called for each problem OpenSSL finds in the chain: the ones the policy accepts are cleared.
int acceptAllowedProblems(int ok, X509_STORE_CTX* store)
{
    // A certificate that passed is returned unchanged; only failures are reconsidered.
    if (ok)
        return ok;
    const auto* policy = static_cast<const TLSPolicy*>(X509_STORE_CTX_get_app_data(store));
    if (!policy)
        return ok;
    int error = X509_STORE_CTX_get_error(store);
    // With validatesChain false every error is accepted. With only allowsExpired set, an expired
    // leaf is accepted but a self-signed one still fails, since that error is a root problem.
    bool accepted = !policy->validatesChain ||
                    (policy->allowsExpired && (error == X509_V_ERR_CERT_HAS_EXPIRED ||
                                               error == X509_V_ERR_CERT_NOT_YET_VALID)) ||
                    (policy->allowsAnyRoot && isRootProblem(error));
    if (!accepted)
        return 0;
    // Resetting the store's error stops an accepted problem from surfacing as the verify result,
    // and returning 1 lets OpenSSL continue with the rest of the chain.
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
}

// Verifies the server's chain under the policy, then the peer name it asks for.
int verifyChain(X509_STORE_CTX* store, void* argument)
{
    // The argument is the copy owned by the SSL context, so it outlives every store; making it the
    // store's app data is how acceptAllowedProblems finds it.
    auto* policy = static_cast<TLSPolicy*>(argument);
    X509_STORE_CTX_set_app_data(store, policy);
    X509_STORE_CTX_set_verify_cb(store, &acceptAllowedProblems);
    int ok = X509_verify_cert(store);
    // The name is checked only once the chain has passed and only when peerName is set; otherwise
    // curl's own host check (or none) applies.
    if (ok == 1 && policy->peerName) {
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        const std::string& name = *policy->peerName;
        bool matches = X509_check_host(leaf, name.c_str(), name.size(), 0, nullptr) == 1 ||
                       X509_check_ip_asc(leaf, name.c_str(), 0) == 1;
        if (!matches) {
            // This error becomes curl's verify result, which secureTransportCode maps to
            // kCertificateChainInvalid through its default case.
            X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
            return 0;
        }
    }
    return ok;
}

// Curl calls this with the new connection's SSL_CTX and the pointer given as CURLOPT_SSL_CTX_DATA.
// The policy is copied because the context can outlive the handle's policy.
CURLcode configureContext(CURL*, void* context, void* argument)
{
    auto* ssl = static_cast<SSL_CTX*>(context);
    auto owned = std::make_unique<TLSPolicy>(*static_cast<const TLSPolicy*>(argument));
    TLSPolicy* policy = owned.get();
    // On failure the copy is still held by owned and is freed on return.
    if (SSL_CTX_set_ex_data(ssl, policyIndex(), policy) != 1)
        return CURLE_SSL_CERTPROBLEM;
    // Releasing only after the context holds the pointer avoids both a leak and a double free.
    owned.release(); // the context frees it (freePolicy)
    SSL_CTX_set_cert_verify_callback(ssl, &verifyChain, policy);
    if (!policy->certificate)
        return CURLE_OK;
    auto certificate = certificateOf(*policy->certificate);
    auto key = keyOf(policy->privateKey);
    // The context takes its own references to the certificate and key, so the local Owned values
    // can free theirs on return; SSL_CTX_check_private_key refuses a key that does not match the
    // certificate.
    if (!certificate || !key || SSL_CTX_use_certificate(ssl, certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ssl, key.get()) != 1 || SSL_CTX_check_private_key(ssl) != 1) {
        // Clearing the queue keeps these failures from being reported by later OpenSSL calls on
        // this thread.
        ERR_clear_error();
        return CURLE_SSL_CERTPROBLEM;
    }
    // Chain certificates are added in the policy's order; any certificate that does not parse
    // fails the whole connection.
    for (const auto& der : policy->chain) {
        auto extra = certificateOf(der);
        if (!extra || SSL_CTX_add1_chain_cert(ssl, extra.get()) != 1) {
            ERR_clear_error();
            return CURLE_SSL_CERTPROBLEM;
        }
    }
    return CURLE_OK;
}

// A null pointer means the caller wants no details; every refusal is reported as kBadCertificate.
void setError(std::optional<ns::Error>* error, std::string description)
{
    if (error)
        *error = ns::Error::withDescription(
            kOSStatusErrorDomain, SecureTransportCode::kBadCertificate, std::move(description));
}

} // namespace

std::optional<TLSPolicy> TLSPolicy::fromSettings(const ns::Value& settings,
                                                 std::optional<ns::Error>* error)
{
    TLSPolicy policy;
    const ns::Dictionary* dictionary = settings.ifDictionary();
    if (!dictionary) {
        setError(error, "The SSL settings are not a dictionary");
        return std::nullopt;
    }
    // A key that is absent reads as nil and takes the fallback, so empty settings validate the
    // chain and accept no expired certificate or unknown root.
    auto flag = [&](const char* key, bool fallback) {
        ns::Value value = dictionary->get(key);
        return value.isNil() ? fallback : value.boolValue();
    };
    policy.validatesChain = flag(kStreamSSLValidatesCertificateChain, true);
    policy.allowsExpired = flag(kStreamSSLAllowsExpiredCertificates, false);
    policy.allowsAnyRoot = flag(kStreamSSLAllowsAnyRoot, false);
    // An explicit null turns name checking off entirely, a string becomes the name to check, and
    // any other value leaves the URL's host check in place.
    if (const ns::Value* peer = dictionary->find(kStreamSSLPeerName)) {
        if (peer->isNull()) {
            policy.checksName = false;
        } else if (peer->isString()) {
            policy.peerName = peer->asString();
        }
    }
    // The first element must be an identity and the rest certificates; for example, [identity,
    // cert1, cert2] gives a chain of two, while an empty array or a non-array is refused.
    if (const ns::Value* certificates = dictionary->find(kStreamSSLCertificates)) {
        const ns::Array* items = certificates->ifArray();
        auto identity =
            items && !items->empty() ? items->front().asObjectOf<sec::Identity>() : nullptr;
        if (!identity) {
            setError(error, "The SSL settings' certificates do not begin with an identity");
            return std::nullopt;
        }
        policy.certificate = identity->certificate()->data();
        policy.privateKey = identity->privateKeyData();
        for (size_t i = 1; i < items->size(); ++i) {
            auto certificate = (*items)[i].asObjectOf<sec::Certificate>();
            if (!certificate) {
                setError(error, "The SSL settings' certificates hold something else");
                return std::nullopt;
            }
            policy.chain.push_back(certificate->data());
        }
    }
    return policy;
}

void TLSPolicy::apply(CURL* easy) const
{
    // Peer verification stays on; leniency comes only from acceptAllowedProblems. For the host
    // option below: checksName with no peerName gives 2 (curl checks the URL's host); a set
    // peerName or checksName false gives 0.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The policy's own name (checked with the chain) replaces curl's check of the URL's host.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, checksName && !peerName ? 2L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &configureContext);
    // Curl keeps this pointer, and configureContext copies from it at connect time, which is why
    // the policy must live while the handle connects.
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    // A session resumed from another connection would skip this policy (and its identity).
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
}

bool isTLSFailure(CURLcode result)
{
    switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT: return true;
    default: return false;
    }
}

int64_t secureTransportCode(CURLcode result, long verifyResult, const std::string& message)
{
    using namespace SecureTransportCode;
    switch (result) {
    // For verification failures, OpenSSL's verify result picks the code: expired gives
    // kCertificateExpired, self-signed kNoRootCertificate, a missing issuer
    // kUnknownRootCertificate, and anything else kCertificateChainInvalid.
    case CURLE_PEER_FAILED_VERIFICATION:
        switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED: return kCertificateExpired;
        case X509_V_ERR_CERT_NOT_YET_VALID: return kCertificateNotYetValid;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return kNoRootCertificate;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED: return kUnknownRootCertificate;
        default: return kCertificateChainInvalid;
        }
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_SSL_INVALIDCERTSTATUS: return kBadCertificate;
    case CURLE_SSL_ISSUER_ERROR: return kUnknownRootCertificate;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return kCertificateChainInvalid;
    case CURLE_SSL_CIPHER: return kBadCipherSuite;
    case CURLE_SSL_SHUTDOWN_FAILED: return kClosedNoNotify;
    case CURLE_SSL_CONNECT_ERROR:
        // The peer refused the handshake with an alert (no client certificate, say), or it
        // went wrong on the way.
        return message.find("alert") != std::string::npos ? kFatalAlert : kProtocol;
    // Also covers results isTLSFailure counts as TLS failures but gives no mapping here, such as
    // CURLE_SSL_CACERT_BADFILE and the engine errors.
    default: return kInternal;
    }
}

} // namespace cf
