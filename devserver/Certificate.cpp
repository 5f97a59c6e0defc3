/*
 * Makes a P-256 key and a self-signed certificate with OpenSSL and keeps both only as PEM text. It
 * converts the certificate to DER, or the pair to PKCS#12, on demand by parsing the PEM again.
 * Owned wraps each OpenSSL object in a unique_ptr whose Deleter calls the matching free function,
 * so the exceptions thrown by require() release whatever was made so far.
 */
#include "devserver/Certificate.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace devserver {

namespace {

// One overloaded call operator per OpenSSL type lets a single Deleter serve every Owned<T>.
struct Deleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(PKCS12* bundle) const { PKCS12_free(bundle); }
};
template <class T> using Owned = std::unique_ptr<T, Deleter>;

std::string contentsOf(BIO* bio)
{
    char* bytes = nullptr;
    // The memory BIO's bytes are copied into the string before the BIO is freed.
    long length = BIO_get_mem_data(bio, &bytes);
    return std::string(bytes, static_cast<size_t>(length));
}

Owned<BIO> memoryOf(const std::string& text)
{
    // The BIO reads the text's own bytes, so `text` must outlive it; both parsers keep their pem
    // argument alive for the whole read.
    return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

Owned<X509> parseCertificate(const std::string& pem)
{
    auto bio = memoryOf(pem);
    return Owned<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Owned<EVP_PKEY> parseKey(const std::string& pem)
{
    auto bio = memoryOf(pem);
    return Owned<EVP_PKEY>(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

void require(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(std::string("devserver: cannot ") + what);
}

} // namespace

Certificate Certificate::makeSelfSigned(std::string_view commonName, std::chrono::seconds validFrom,
                                        std::chrono::seconds validUntil)
{
    Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "make a key");
    Owned<X509> certificate(X509_new());
    // Version field 2 stands for X.509 v3, which the subject alternative name extension needs.
    X509_set_version(certificate.get(), 2);
    // A serial of its own per certificate: clients may cache by issuer and serial.
    static std::atomic<long> serial{0};
    // The counter is process-wide and atomic, so certificates made on different threads still get
    // distinct serials, starting at 1.
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), ++serial);
    // Both bounds are offsets from now in seconds: the defaults run from one hour before to 24
    // hours after.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(validFrom.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validUntil.count()));
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    std::string common(commonName);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1, 0);
    // Issuer equals subject, and the certificate is signed with its own key, which makes it
    // self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // The alternative names are fixed, whatever `commonName` says.
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    require(names != nullptr, "name the certificate");
    X509_add_ext(certificate.get(), names, -1);
    X509_EXTENSION_free(names);
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign the certificate");

    Certificate made;
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), certificate.get());
    made.m_certificatePEM = contentsOf(out.get());
    // A fresh BIO for the key, so the key's PEM does not follow the certificate's text.
    out.reset(BIO_new(BIO_s_mem()));
    // Written unencrypted: no cipher and no passphrase.
    PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    made.m_privateKeyPEM = contentsOf(out.get());
    return made;
}

std::string Certificate::certificateDER() const
{
    auto certificate = parseCertificate(m_certificatePEM);
    unsigned char* bytes = nullptr;
    int length = i2d_X509(certificate.get(), &bytes);
    require(length > 0, "write the certificate");
    std::string der(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

std::string Certificate::pkcs12(std::string_view password) const
{
    auto certificate = parseCertificate(m_certificatePEM);
    auto key = parseKey(m_privateKeyPEM);
    std::string pass(password);
    // The bundle's friendly name is "identity"; the zeros leave algorithms, iteration counts and
    // key type to OpenSSL's defaults, and nullptr adds no CA certificates.
    Owned<PKCS12> bundle(PKCS12_create(pass.c_str(), "identity", key.get(), certificate.get(),
                                       nullptr, 0, 0, 0, 0, 0));
    require(bundle != nullptr, "make PKCS#12 data");
    Owned<BIO> out(BIO_new(BIO_s_mem()));
    i2d_PKCS12_bio(out.get(), bundle.get());
    return contentsOf(out.get());
}

} // namespace devserver
