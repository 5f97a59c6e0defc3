/*
 * Builds sec::Certificate objects from DER bytes with OpenSSL. createWithData parses the whole
 * buffer, takes a summary from the subject name and a SHA-256 fingerprint, and passes them with
 * the bytes to the constructor. The private Key tag means only the class's own members can name
 * that constructor. Equality compares only the DER bytes.
 */
#include "security/Certificate.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace sec {

namespace {

// Lets unique_ptr free the parsed certificate on every return path.
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// Lowercase hexadecimal, high nibble first: byte 0xA5 becomes "a5", so a 32-byte SHA-256 digest
// gives 64 characters.
std::string hex(const unsigned char* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xf];
    }
    return text;
}

} // namespace

std::shared_ptr<Certificate> Certificate::createWithData(const ns::Data& der)
{
    const unsigned char* cursor = der.bytes();
    std::unique_ptr<X509, X509Deleter> parsed(
        d2i_X509(nullptr, &cursor, static_cast<long>(der.length())));
    // Trailing bytes mean the data is something else that merely starts with a certificate.
    if (!parsed || cursor != der.bytes() + der.length())
        return nullptr;
    std::string summary;
    X509_NAME* subject = X509_get_subject_name(parsed.get());
    char name[256];
    // The common name is tried first, into a 256-byte buffer. A subject without one falls back to
    // the whole subject on one line, and a subject giving neither leaves the summary empty.
    if (X509_NAME_get_text_by_NID(subject, NID_commonName, name, sizeof name) > 0) {
        summary = name;
    } else if (char* line = X509_NAME_oneline(subject, nullptr, 0)) {
        summary = line;
        OPENSSL_free(line);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // A digest failure rejects the certificate rather than leaving the fingerprint empty.
    if (X509_digest(parsed.get(), EVP_sha256(), digest, &digestLength) != 1)
        return nullptr;
    return std::make_shared<Certificate>(Key{}, der, std::move(summary), hex(digest, digestLength));
}

Certificate::Certificate(Key, ns::Data der, std::string summary, std::string fingerprint)
    : m_der(std::move(der)), m_summary(std::move(summary)), m_fingerprint(std::move(fingerprint))
{}

std::string Certificate::description() const
{
    return "<SecCertificate: " + m_summary + " " + m_fingerprint + ">";
}

bool Certificate::isEqual(const ns::Object& other) const
{
    const auto* certificate = dynamic_cast<const Certificate*>(&other);
    // Summary and fingerprint are both derived from the bytes, so comparing the bytes is enough.
    return certificate && certificate->m_der == m_der;
}

} // namespace sec
