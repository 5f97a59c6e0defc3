#pragma once

// NKJSONRequestOperation is the HTTP request operation for JSON replies: it takes the JSON
// content types (and requests for ".json" paths or accepting JSON), reads the reply into a
// JSON value on its class's processing queue, and hands that value to the success callback. A
// reply that is not valid JSON fails with the reader's error. Registered with an HTTP client,
// it runs the requests it claims.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Libs/NetKit/NKHTTPRequestOperation.h"

class NKJSONRequestOperation : public NKHTTPRequestOperation {
public:
    using JSONSuccessBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Value& JSON)>;
    /// Also gets the reply read as JSON (absent when it is not), read when the failure is
    /// delivered.
    using JSONFailureBlock = std::function<void(
        const ns::URLRequest& request, const std::shared_ptr<const ns::HTTPURLResponse>& response,
        const ns::Error& error, const ns::Value& JSON)>;

    explicit NKJSONRequestOperation(const ns::URLRequest& request);
    NKJSONRequestOperation();

    static const NKOperationClass& classObject();
    const NKOperationClass& objectClass() const override { return classObject(); }

    /// A new operation of class `Operation` (this class or a subclass) on `request`, whose
    /// callbacks get the request, the response and the JSON value; either may be empty.
    template <class Operation = NKJSONRequestOperation>
    static std::shared_ptr<Operation> JSONRequestOperationWithRequest(const ns::URLRequest& request,
                                                                      JSONSuccessBlock success,
                                                                      JSONFailureBlock failure)
    {
        auto operation = std::make_shared<Operation>(request);
        static_cast<NKJSONRequestOperation&>(*operation)
            .setJSONCallbacks(std::move(success), std::move(failure));
        return operation;
    }

    /// "application/json", "text/json", "text/javascript", unless types were added.
    static std::optional<std::set<std::string>> acceptableContentTypes();
    /// A request for a path with the extension "json" (exactly), or one whose "Accept" names
    /// one of the class's types.
    static bool canProcessRequest(const ns::URLRequest& request);

    /// The reply read as JSON once the operation finished with a body; absent when there is no
    /// body or it is not valid JSON (JSONError() then says why). Read once.
    ns::Value responseJSON() const;
    std::optional<ns::Error> JSONError() const;
    /// The JSON error when there is one, else the HTTP or connection error.
    std::optional<ns::Error> error() const override;

    /// Calls success(operation, JSON) or failure(operation, error) once the operation
    /// finished; the JSON is read on the class's processing queue first, and a reply that is
    /// not JSON goes to failure.
    void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure) override;

    /// The serial queue on which every JSON operation reads its reply.
    static dispatch::QueuePtr processingQueue();

private:
    void setJSONCallbacks(JSONSuccessBlock success, JSONFailureBlock failure);

    // Under lock().
    mutable ns::Value m_responseJSON;
    mutable std::optional<ns::Error> m_JSONError;
};
