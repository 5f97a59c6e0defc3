/*
 * Pairs certificates with their private keys through OpenSSL. importPKCS12 decodes the bundle,
 * checks its MAC with the passphrase, and parses out the key, the leaf certificate and the chain.
 * It then re-encodes the leaf as DER and the key as PKCS#8, so Identity::create can rebuild both
 * and check that they match. Identities keep only bytes; OpenSSL objects live only inside each
 * call, held by Owned pointers.
 */
#include "security/Identity.h"

#include <memory>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include "security/Certificate.h"

namespace sec {

namespace {

// One deleter is overloaded for each OpenSSL type used here, so Owned<T> picks the matching free
// function. The chain's stack frees each certificate along with the stack itself.
struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(PKCS12* bundle) const { PKCS12_free(bundle); }
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
    void operator()(PKCS8_PRIV_KEY_INFO* info) const { PKCS8_PRIV_KEY_INFO_free(info); }
};
template <class T> using Owned = std::unique_ptr<T, Deleter>;

// Returns empty data when encoding fails. i2d_X509 allocates the buffer; it is copied into
// ns::Data and then released with OPENSSL_free.
ns::Data derOf(X509* certificate)
{
    unsigned char* bytes = nullptr;
    int length = i2d_X509(certificate, &bytes);
    if (length <= 0)
        return {};
    ns::Data data(bytes, static_cast<size_t>(length));
    OPENSSL_free(bytes);
    return data;
}

// Returns null when the bytes are not PKCS#8 or cannot be turned into a key; the intermediate info
// is freed either way.
Owned<EVP_PKEY> keyOf(const ns::Data& der)
{
    const unsigned char* cursor = der.bytes();
    Owned<PKCS8_PRIV_KEY_INFO> info(
        d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.length())));
    if (!info)
        return nullptr;
    return Owned<EVP_PKEY>(EVP_PKCS82PKEY(info.get()));
}

ns::Data pkcs8Of(EVP_PKEY* key)
{
    Owned<PKCS8_PRIV_KEY_INFO> info(EVP_PKEY2PKCS8(key));
    if (!info)
        return {};
    unsigned char* bytes = nullptr;
    int length = i2d_PKCS8_PRIV_KEY_INFO(info.get(), &bytes);
    if (length <= 0)
        return {};
    ns::Data data(bytes, static_cast<size_t>(length));
    OPENSSL_free(bytes);
    return data;
}

} // namespace

std::shared_ptr<Identity> Identity::create(std::shared_ptr<Certificate> certificate,
                                           ns::Data privateKeyDER)
{
    if (!certificate)
        return nullptr;
    auto key = keyOf(privateKeyDER);
    const unsigned char* cursor = certificate->data().bytes();
    Owned<X509> parsed(d2i_X509(nullptr, &cursor, static_cast<long>(certificate->data().length())));
    // The certificate is parsed again to give OpenSSL an object to check the key against. A
    // missing key, an unreadable certificate or a mismatched pair all give no identity.
    if (!key || !parsed || X509_check_private_key(parsed.get(), key.get()) != 1) {
        // Drops the errors that the failed calls queued on this thread, so they do not surface in
        // later OpenSSL calls.
        ERR_clear_error();
        return nullptr;
    }
    return std::make_shared<Identity>(Key{}, std::move(certificate), std::move(privateKeyDER));
}

Identity::Identity(Key, std::shared_ptr<Certificate> certificate, ns::Data privateKeyDER)
    : m_certificate(std::move(certificate)), m_privateKey(std::move(privateKeyDER))
{}

std::string Identity::description() const
{
    // Summary and fingerprint are read from the certificate, which create requires to be non-null.
    return "<SecIdentity: " + m_certificate->subjectSummary() + " " + m_certificate->fingerprint() +
           ">";
}

bool Identity::isEqual(const ns::Object& other) const
{
    const auto* identity = dynamic_cast<const Identity*>(&other);
    return identity && identity->m_certificate->isEqual(*m_certificate) &&
           identity->m_privateKey == m_privateKey;
}

int32_t importPKCS12(const ns::Data& data, std::string_view passphrase,
                     std::vector<ImportedIdentity>& items)
{
    const unsigned char* cursor = data.bytes();
    Owned<PKCS12> bundle(d2i_PKCS12(nullptr, &cursor, static_cast<long>(data.length())));
    if (!bundle) {
        ERR_clear_error();
        return errSecDecode;
    }
    // The passphrase is copied to get a NUL-terminated string for OpenSSL.
    std::string password(passphrase);
    // Checking the MAC first lets a wrong passphrase return errSecAuthFailed rather than the
    // errSecDecode that parse failures give.
    if (PKCS12_verify_mac(bundle.get(), password.c_str(), static_cast<int>(password.size())) != 1) {
        ERR_clear_error();
        return errSecAuthFailed;
    }
    EVP_PKEY* rawKey = nullptr;
    X509* rawCertificate = nullptr;
    STACK_OF(X509)* rawChain = nullptr;
    int parsed = PKCS12_parse(bundle.get(), password.c_str(), &rawKey, &rawCertificate, &rawChain);
    // Ownership is taken before the result is checked, so whatever PKCS12_parse did allocate is
    // also freed on the failure path.
    Owned<EVP_PKEY> key(rawKey);
    Owned<X509> certificate(rawCertificate);
    Owned<STACK_OF(X509)> chain(rawChain);
    if (parsed != 1 || !key || !certificate) {
        ERR_clear_error();
        return errSecDecode;
    }
    // If the leaf does not re-parse, create gets a null certificate and the import reports
    // errSecDecode.
    auto leaf = Certificate::createWithData(derOf(certificate.get()));
    auto identity = Identity::create(leaf, pkcs8Of(key.get()));
    if (!identity)
        return errSecDecode;
    // The chain starts with the leaf; certificates from the bundle's extra stack follow, and any
    // that fail to re-parse are skipped.
    ImportedIdentity item{identity, {leaf}};
    for (int i = 0; chain && i < sk_X509_num(chain.get()); ++i) {
        if (auto extra = Certificate::createWithData(derOf(sk_X509_value(chain.get(), i))))
            item.certificateChain.push_back(std::move(extra));
    }
    // Items are appended only here, so a failed import leaves `items` unchanged.
    items.push_back(std::move(item));
    return errSecSuccess;
}

} // namespace sec
