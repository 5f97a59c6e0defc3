#pragma once

// A reported failure: a domain, a code and user info under the platform's key names. Errors are
// values; one can travel inside a Value (user info of another error) as an object.

#include <optional>
#include <string>

#include "foundation/Value.h"

namespace ns {

/// The platform's user-info keys.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* kFilePathErrorKey = "NSFilePath";
inline constexpr const char* kURLErrorKey = "NSURL";
inline constexpr const char* kURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* kURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

/// The platform's error domains used by the platform layer itself.
inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

class Error : public Object {
public:
    Error() = default;
    Error(std::string domain, int64_t code, Dictionary userInfo = Dictionary())
        : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo))
    {}
    /// An error whose user info holds only a description.
    static Error withDescription(std::string domain, int64_t code, std::string description);

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    const Dictionary& userInfo() const { return m_userInfo; }
    /// The description from user info, or the platform's generic sentence naming domain and code.
    std::string localizedDescription() const;
    /// The underlying error kept under kUnderlyingErrorKey, if any.
    std::optional<Error> underlyingError() const;

    std::string className() const override { return "NSError"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;
    size_t hash() const override;

private:
    std::string m_domain;
    int64_t m_code = 0;
    Dictionary m_userInfo;
};

} // namespace ns
