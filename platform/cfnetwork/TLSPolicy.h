#pragma once

// Platform-internal: what a read stream's SSL settings (kStreamPropertySSLSettings) ask of TLS,
// applied to a libcurl easy handle on OpenSSL: which certificate problems to accept, which name
// to check, and the client identity with its chain. Also turns TLS failures into the platform's
// secure-transport codes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace cf {

struct TLSPolicy {
    bool validatesChain = true;
    bool allowsExpired = false;
    bool allowsAnyRoot = false;
    /// Check the URL's host (true) or `peerName`, when that is set; false checks no name.
    bool checksName = true;
    std::optional<std::string> peerName;
    /// The client identity's certificate and key (DER), and further chain certificates.
    std::optional<ns::Data> certificate;
    ns::Data privateKey;
    std::vector<ns::Data> chain;

    /// The policy of an SSL settings dictionary; none (with `error`) for settings it cannot use.
    static std::optional<TLSPolicy> fromSettings(const ns::Value& settings,
                                                 std::optional<ns::Error>* error);
    /// Sets the handle's TLS options; the policy must live while the handle connects.
    void apply(CURL* easy) const;
};

/// The secure-transport code (-9818 to -9800) of a failed TLS exchange: curl's result, the
/// certificate check's result (CURLINFO_SSL_VERIFYRESULT) and curl's message.
int64_t secureTransportCode(CURLcode result, long verifyResult, const std::string& message);
/// Whether curl's result is a TLS failure.
bool isTLSFailure(CURLcode result);

} // namespace cf
