#pragma once

// devserver::Certificate is a key pair with a self-signed certificate, made with OpenSSL when a
// test starts, for loopback TLS: the WireServer's listener shows one, and a test hands another to
// a client as its identity (as PKCS#12 data). Test infrastructure only.

#include <chrono>
#include <string>
#include <string_view>

namespace devserver {

class Certificate {
public:
    /// A new P-256 key and a certificate for `commonName` (also its subject alternative names:
    /// "localhost" and 127.0.0.1), valid from `validFrom` to `validUntil` relative to now.
    static Certificate makeSelfSigned(std::string_view commonName,
                                      std::chrono::seconds validFrom = std::chrono::hours(-1),
                                      std::chrono::seconds validUntil = std::chrono::hours(24));

    const std::string& certificatePEM() const { return m_certificatePEM; }
    const std::string& privateKeyPEM() const { return m_privateKeyPEM; }
    /// The certificate in DER.
    std::string certificateDER() const;
    /// The key and the certificate as PKCS#12 data, protected by `password`.
    std::string pkcs12(std::string_view password) const;

private:
    std::string m_certificatePEM;
    std::string m_privateKeyPEM;
};

} // namespace devserver
