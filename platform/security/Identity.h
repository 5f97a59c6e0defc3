#pragma once

// sec::Identity is a certificate with its private key: what a TLS client shows a server that asks
// for a client certificate. Identities come from PKCS#12 files (importPKCS12); the HTTP streams
// take one, followed by further certificates of its chain, in their SSL settings.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Object.h"

namespace sec {

class Certificate;

/// The platform's result codes for the operations here.
inline constexpr int32_t errSecSuccess = 0;
/// The passphrase does not open the PKCS#12 data.
inline constexpr int32_t errSecAuthFailed = -25293;
/// The bytes are not PKCS#12 data (or hold no identity).
inline constexpr int32_t errSecDecode = -26275;

class Identity : public ns::Object {
    struct Key {};

public:
    /// An identity of `certificate` and its private key (PKCS#8 DER); none when the key is not
    /// one or does not belong to the certificate.
    static std::shared_ptr<Identity> create(std::shared_ptr<Certificate> certificate,
                                            ns::Data privateKeyDER);

    Identity(Key, std::shared_ptr<Certificate> certificate, ns::Data privateKeyDER);

    /// The identity's certificate.
    const std::shared_ptr<Certificate>& certificate() const { return m_certificate; }
    /// The private key as PKCS#8 DER, for the platform's TLS layer.
    const ns::Data& privateKeyData() const { return m_privateKey; }

    std::string className() const override { return "SecIdentity"; }
    std::string description() const override;
    /// Equal when certificate and key are.
    bool isEqual(const ns::Object& other) const override;

private:
    std::shared_ptr<Certificate> m_certificate;
    ns::Data m_privateKey;
};

/// One identity found in PKCS#12 data.
struct ImportedIdentity {
    std::shared_ptr<Identity> identity;
    /// The identity's certificate followed by the other certificates the data holds.
    std::vector<std::shared_ptr<Certificate>> certificateChain;
};

/// Opens PKCS#12 data with `passphrase` and appends the identity it holds to `items`:
/// errSecSuccess, errSecAuthFailed for a wrong passphrase, errSecDecode for bytes that are not
/// PKCS#12 or hold no certificate with its key.
int32_t importPKCS12(const ns::Data& data, std::string_view passphrase,
                     std::vector<ImportedIdentity>& items);

} // namespace sec
