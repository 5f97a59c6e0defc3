/*
 * Defines an HTTP request operation whose response body is read as a property list. Its class
 * object is registered once, for archiving under its name along with the listed names and as an
 * operation class for the plist MIME type and extension. A static at start-up forces that
 * registration. The parsed value, its format and any parse error are cached under the operation's
 * lock the first time they are asked for after the operation finished. The completion blocks parse
 * on one shared serial queue before calling success or failure.
 */
#include "Libs/NetKit/NKPropertyListRequestOperation.h"

#include "Libs/NetKit/NKTypedOperationSupport.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/URLResponse.h"

namespace {

constexpr const char* kProcessingQueueLabel =
    "com.netkit.networking.property-list-request.processing";

} // namespace

NKPropertyListRequestOperation::NKPropertyListRequestOperation(const ns::URLRequest& request)
    : NKHTTPRequestOperation(request)
{}

NKPropertyListRequestOperation::NKPropertyListRequestOperation()
    : NKPropertyListRequestOperation(ns::URLRequest())
{}

const NKOperationClass& NKPropertyListRequestOperation::classObject()
{
    // A function-local static, so the registration lambda runs once even when several threads call
    // classObject() together.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKPropertyListRequestOperation>(
            "NKPropertyListRequestOperation",
            {"NKHTTPRequestOperation", "NKURLConnectionOperation"});
        return NKOperationClass::define(nk::typedOperationDefinition(
            "NKPropertyListRequestOperation",
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<NKPropertyListRequestOperation>(request);
            },
            {"application/x-plist"}, {"plist"}));
    }();
    return operationClass;
}

// Defined at start-up, so that a client finds a registered name before the class is first used.
[[maybe_unused]] static const NKOperationClass& kPropertyListRequestOperationClass =
    NKPropertyListRequestOperation::classObject();

// Goes through the class object, so types added at run time with addAcceptableContentTypes show up
// here.
std::optional<std::set<std::string>> NKPropertyListRequestOperation::acceptableContentTypes()
{
    return classObject().acceptableContentTypes();
}

bool NKPropertyListRequestOperation::canProcessRequest(const ns::URLRequest& request)
{
    return classObject().canProcessRequest(request);
}

dispatch::QueuePtr NKPropertyListRequestOperation::processingQueue()
{
    // One serial queue for every operation of this class, so their property lists are parsed one
    // at a time.
    static ns::NoDestructor<dispatch::QueuePtr> queue(
        dispatch::makeSerialQueue(kProcessingQueueLabel));
    return *queue;
}

unsigned NKPropertyListRequestOperation::propertyListReadOptions() const
{
    std::lock_guard guard(lock());
    return m_propertyListReadOptions;
}

void NKPropertyListRequestOperation::setPropertyListReadOptions(unsigned options)
{
    std::lock_guard guard(lock());
    m_propertyListReadOptions = options;
}

ns::Value NKPropertyListRequestOperation::responsePropertyList() const
{
    {
        std::lock_guard guard(lock());
        // A non-nil value is returned at once, without reading the response data again.
        if (!m_responsePropertyList.isNil())
            return m_responsePropertyList;
    }
    auto data = responseData();
    // With no data, an empty body or an unfinished operation, nothing is cached, so a call after
    // the operation finishes still parses.
    if (!data || data->empty() || !isFinished())
        return ns::Value();
    // Read outside the lock, as the JSON operation does; the first value read is kept.
    std::optional<ns::Error> error;
    // The format starts as XML and is passed by pointer for the read to fill in.
    ns::PropertyListFormat format = ns::PropertyListFormat::XML;
    auto value = ns::PropertyListSerialization::propertyListWithData(*data, &error, &format);
    std::lock_guard guard(lock());
    // Two threads may both parse; only the first to take the lock stores its value, format and
    // error, and both return the stored value.
    if (m_responsePropertyList.isNil()) {
        m_responsePropertyList = value ? *value : ns::Value();
        m_propertyListFormat = value ? std::optional(format) : std::nullopt;
        m_propertyListError = value ? std::nullopt : std::move(error);
    }
    return m_responsePropertyList;
}

std::optional<ns::PropertyListFormat> NKPropertyListRequestOperation::propertyListFormat() const
{
    std::lock_guard guard(lock());
    return m_propertyListFormat;
}

std::optional<ns::Error> NKPropertyListRequestOperation::propertyListError() const
{
    std::lock_guard guard(lock());
    return m_propertyListError;
}

std::optional<ns::Error> NKPropertyListRequestOperation::error() const
{
    // A parse error takes the place of any HTTP error.
    if (auto error = propertyListError())
        return error;
    return NKHTTPRequestOperation::error();
}

void NKPropertyListRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                                   FailureBlock failure)
{
    setReadingCompletionBlock(
        processingQueue(),
        [](NKHTTPRequestOperation& operation) -> std::optional<ns::Value> {
            // The cast holds because this block is installed only by this class's own
            // setCompletionBlockWithSuccess.
            auto& self = static_cast<NKPropertyListRequestOperation&>(operation);
            ns::Value propertyList = self.responsePropertyList();
            // A parse error gives no value; otherwise the parsed value is handed on, and it is nil
            // for an empty body.
            if (self.propertyListError())
                return std::nullopt;
            return propertyList;
        },
        std::move(success), std::move(failure));
}

void NKPropertyListRequestOperation::setPropertyListCallbacks(PropertyListSuccessBlock success,
                                                              PropertyListFailureBlock failure)
{
    SuccessBlock onSuccess;
    // Empty callbacks stay empty instead of being wrapped in blocks that would call nothing.
    if (success) {
        onSuccess =
            [success = std::move(success)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Value& propertyList) {
                success(operation->request(), operation->HTTPResponse(), propertyList);
            };
    }
    FailureBlock onFailure;
    if (failure) {
        onFailure =
            [failure = std::move(failure)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Error& error) {
                // Read now: a failed reply with a property-list body still hands that body on.
                auto listOperation =
                    std::static_pointer_cast<NKPropertyListRequestOperation>(operation);
                // The failure callback still gets the parsed body, which responsePropertyList
                // reads now if it was not yet read.
                failure(operation->request(), operation->HTTPResponse(), error,
                        listOperation->responsePropertyList());
            };
    }
    setCompletionBlockWithSuccess(std::move(onSuccess), std::move(onFailure));
}
