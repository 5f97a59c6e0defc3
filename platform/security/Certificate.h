#pragma once

// sec::Certificate is an X.509 certificate as the platform's certificate objects hold one: its DER
// bytes, made from bytes and read back, with a one-line summary (the subject's common name). TLS
// client identities (Identity.h) carry one, and the HTTP streams send it with its chain.

#include <memory>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"

namespace sec {

class Certificate : public ns::Object {
    struct Key {};

public:
    /// The certificate of `der` (DER-encoded X.509); none when the bytes are not one.
    static std::shared_ptr<Certificate> createWithData(const ns::Data& der);

    Certificate(Key, ns::Data der, std::string summary, std::string fingerprint);

    /// The DER bytes.
    const ns::Data& data() const { return m_der; }
    /// The subject's common name, or the whole subject when it has none.
    const std::string& subjectSummary() const { return m_summary; }
    /// The SHA-256 of the DER bytes in hexadecimal.
    const std::string& fingerprint() const { return m_fingerprint; }

    std::string className() const override { return "SecCertificate"; }
    std::string description() const override;
    /// Equal when the DER bytes are.
    bool isEqual(const ns::Object& other) const override;

private:
    ns::Data m_der;
    std::string m_summary;
    std::string m_fingerprint;
};

} // namespace sec
