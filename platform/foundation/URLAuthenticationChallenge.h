#pragma once

// An authentication challenge a URL load meets (a 401 or 407 reply asking for credentials): the
// protection space, the failures so far, the reply that asked, and the sender to answer it with
// a credential, without one, or by cancelling. The first answer counts; later ones are ignored.

#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URLCredential.h"
#include "foundation/URLProtectionSpace.h"

namespace ns {

class URLAuthenticationChallenge;
class URLResponse;

class URLAuthenticationChallengeSender {
public:
    virtual ~URLAuthenticationChallengeSender() = default;
    /// Tries the load again with `credential`.
    virtual void useCredential(const URLCredential& credential,
                               const URLAuthenticationChallenge& forAuthenticationChallenge) = 0;
    /// Goes on without a credential: the reply that asked is delivered as the response.
    virtual void continueWithoutCredentialForAuthenticationChallenge(
        const URLAuthenticationChallenge& challenge) = 0;
    /// Ends the load with the "user cancelled authentication" error.
    virtual void cancelAuthenticationChallenge(const URLAuthenticationChallenge& challenge) = 0;
};

class URLAuthenticationChallenge : public Object {
public:
    URLAuthenticationChallenge(URLProtectionSpace protectionSpace,
                               std::optional<URLCredential> proposedCredential,
                               int previousFailureCount,
                               std::shared_ptr<const URLResponse> failureResponse,
                               std::optional<Error> error,
                               std::shared_ptr<URLAuthenticationChallengeSender> sender)
        : m_protectionSpace(std::move(protectionSpace)),
          m_proposedCredential(std::move(proposedCredential)),
          m_previousFailureCount(previousFailureCount),
          m_failureResponse(std::move(failureResponse)), m_error(std::move(error)),
          m_sender(std::move(sender))
    {}

    const URLProtectionSpace& protectionSpace() const { return m_protectionSpace; }
    /// The credential tried last, when there was one.
    const std::optional<URLCredential>& proposedCredential() const { return m_proposedCredential; }
    /// How many credentials this load has had refused.
    int previousFailureCount() const { return m_previousFailureCount; }
    const std::shared_ptr<const URLResponse>& failureResponse() const { return m_failureResponse; }
    const std::optional<Error>& error() const { return m_error; }
    const std::shared_ptr<URLAuthenticationChallengeSender>& sender() const { return m_sender; }

    std::string className() const override { return "NSURLAuthenticationChallenge"; }

private:
    URLProtectionSpace m_protectionSpace;
    std::optional<URLCredential> m_proposedCredential;
    int m_previousFailureCount;
    std::shared_ptr<const URLResponse> m_failureResponse;
    std::optional<Error> m_error;
    std::shared_ptr<URLAuthenticationChallengeSender> m_sender;
};

} // namespace ns
