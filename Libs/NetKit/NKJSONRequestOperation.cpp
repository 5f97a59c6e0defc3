/*
 * Registers the JSON operation class with its JSON content types and the "json" extension, and
 * reads replies with JsonParser. responseJSON() parses the finished body once, outside lock(), and
 * keeps the value and parse error under it. setCompletionBlockWithSuccess() does the reading on
 * the class's serial processing queue through setReadingCompletionBlock, and setJSONCallbacks
 * adapts request/response/JSON callbacks to the value-typed ones.
 */
#include "Libs/NetKit/NKJSONRequestOperation.h"

#include "Libs/Json/JsonParser.h"
#include "Libs/NetKit/NKTypedOperationSupport.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/URLResponse.h"

namespace {

constexpr const char* kProcessingQueueLabel = "com.netkit.networking.json-request.processing";

} // namespace

NKJSONRequestOperation::NKJSONRequestOperation(const ns::URLRequest& request)
    : NKHTTPRequestOperation(request)
{}

NKJSONRequestOperation::NKJSONRequestOperation() : NKJSONRequestOperation(ns::URLRequest()) {}

const NKOperationClass& NKJSONRequestOperation::classObject()
{
    // Runs once, on the first call; every later call returns the same class object.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKJSONRequestOperation>(
            "NKJSONRequestOperation", {"NKHTTPRequestOperation", "NKURLConnectionOperation"});
        return NKOperationClass::define(nk::typedOperationDefinition(
            "NKJSONRequestOperation",
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<NKJSONRequestOperation>(request);
            },
            {"application/json", "text/json", "text/javascript"}, {"json"}));
    }();
    return operationClass;
}

// Defined at start-up, so that a client finds a registered name before the class is first used.
[[maybe_unused]] static const NKOperationClass& kJSONRequestOperationClass =
    NKJSONRequestOperation::classObject();

std::optional<std::set<std::string>> NKJSONRequestOperation::acceptableContentTypes()
{
    // Asks the class object, so types added to it are seen here.
    return classObject().acceptableContentTypes();
}

bool NKJSONRequestOperation::canProcessRequest(const ns::URLRequest& request)
{
    return classObject().canProcessRequest(request);
}

dispatch::QueuePtr NKJSONRequestOperation::processingQueue()
{
    // NoDestructor keeps the queue alive through static destruction; it is made on the first call.
    static ns::NoDestructor<dispatch::QueuePtr> queue(
        dispatch::makeSerialQueue(kProcessingQueueLabel));
    return *queue;
}

ns::Value NKJSONRequestOperation::responseJSON() const
{
    {
        std::lock_guard guard(lock());
        // Either a value or a parse error marks the reply as read; both are returned from the
        // cache from then on.
        if (!m_responseJSON.isNil() || m_JSONError)
            return m_responseJSON;
    }
    auto data = responseData();
    // Nothing is cached here, so a call before the operation finishes gives an absent value and a
    // later call still reads.
    if (!data || data->empty() || !isFinished())
        return ns::Value();
    // Read outside the lock, so that a large reply never holds up a cancel or a state change;
    // two readers racing read the same bytes and the first to finish is kept.
    std::optional<ns::Error> error;
    ns::Value JSON = JsonParser().objectWithString(data->view(), &error);
    std::lock_guard guard(lock());
    // Value and error are stored together and only by the first reader to finish; a later reader's
    // result is dropped.
    if (m_responseJSON.isNil() && !m_JSONError) {
        m_responseJSON = std::move(JSON);
        m_JSONError = std::move(error);
    }
    return m_responseJSON;
}

std::optional<ns::Error> NKJSONRequestOperation::JSONError() const
{
    std::lock_guard guard(lock());
    return m_JSONError;
}

std::optional<ns::Error> NKJSONRequestOperation::error() const
{
    // JSONError is set only once responseJSON() has read the reply, so before that this gives only
    // the HTTP or connection error.
    if (auto error = JSONError())
        return error;
    return NKHTTPRequestOperation::error();
}

void NKJSONRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                           FailureBlock failure)
{
    setReadingCompletionBlock(
        processingQueue(),
        [](NKHTTPRequestOperation& operation) -> std::optional<ns::Value> {
            auto& self = static_cast<NKJSONRequestOperation&>(operation);
            ns::Value JSON = self.responseJSON();
            // No value makes the reading completion send failure; an empty body has no parse
            // error, so it reaches success as an absent value.
            if (self.JSONError())
                return std::nullopt;
            return JSON;
        },
        std::move(success), std::move(failure));
}

void NKJSONRequestOperation::setJSONCallbacks(JSONSuccessBlock success, JSONFailureBlock failure)
{
    SuccessBlock onSuccess;
    if (success) {
        onSuccess =
            [success = std::move(success)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Value& JSON) {
                success(operation->request(), operation->HTTPResponse(), JSON);
            };
    }
    FailureBlock onFailure;
    if (failure) {
        onFailure =
            [failure = std::move(failure)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Error& error) {
                // Read now: a failed reply with a JSON body still hands that body on.
                auto JSONOperation = std::static_pointer_cast<NKJSONRequestOperation>(operation);
                failure(operation->request(), operation->HTTPResponse(), error,
                        JSONOperation->responseJSON());
            };
    }
    // The virtual call reaches the most derived override, so a subclass's reading applies.
    setCompletionBlockWithSuccess(std::move(onSuccess), std::move(onFailure));
}
