/*
 * Runs an HTTP request whose reply is XML and hands the caller a parser over the body. The class
 * is defined and registered once, under its coding names and with the XML content types, when the
 * program starts. The parser is made lazily from the reply data once the operation has finished.
 * The completion block moves the outcome onto one shared serial queue, where it becomes a success
 * carrying the parser or a failure carrying the error.
 */
#include "Libs/NetKit/NKXMLRequestOperation.h"

#include "Libs/NetKit/NKTypedOperationSupport.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/URLResponse.h"
#include "foundation/XMLParser.h"

namespace {

constexpr const char* kProcessingQueueLabel = "com.netkit.networking.xml-request.processing";

} // namespace

NKXMLRequestOperation::NKXMLRequestOperation(const ns::URLRequest& request)
    : NKHTTPRequestOperation(request)
{}

NKXMLRequestOperation::NKXMLRequestOperation() : NKXMLRequestOperation(ns::URLRequest()) {}

const NKOperationClass& NKXMLRequestOperation::classObject()
{
    // A function-local static, so registration and definition run exactly once, even when several
    // threads first call this at the same time.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKXMLRequestOperation>(
            "NKXMLRequestOperation", {"NKHTTPRequestOperation", "NKURLConnectionOperation"});
        // The two content types and the "xml" entry below are what acceptableContentTypes and
        // canProcessRequest answer from.
        return NKOperationClass::define(nk::typedOperationDefinition(
            "NKXMLRequestOperation",
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
                return std::make_shared<NKXMLRequestOperation>(request);
            },
            {"application/xml", "text/xml"}, {"xml"}));
    }();
    return operationClass;
}

// Defined at start-up, so that a client finds a registered name before the class is first used.
[[maybe_unused]] static const NKOperationClass& kXMLRequestOperationClass =
    NKXMLRequestOperation::classObject();

std::optional<std::set<std::string>> NKXMLRequestOperation::acceptableContentTypes()
{
    return classObject().acceptableContentTypes();
}

bool NKXMLRequestOperation::canProcessRequest(const ns::URLRequest& request)
{
    return classObject().canProcessRequest(request);
}

dispatch::QueuePtr NKXMLRequestOperation::processingQueue()
{
    // NoDestructor keeps the queue alive through static teardown. All XML operations share this
    // one serial queue, so their result handling runs one at a time.
    static ns::NoDestructor<dispatch::QueuePtr> queue(
        dispatch::makeSerialQueue(kProcessingQueueLabel));
    return *queue;
}

std::shared_ptr<ns::XMLParser> NKXMLRequestOperation::responseXMLParser() const
{
    std::lock_guard guard(lock());
    // Before the operation finishes this returns null and builds nothing. An absent or empty body
    // also leaves it null, so each later call tries again.
    if (!m_responseXMLParser && isFinished()) {
        // Only made here; the parse itself is the caller's.
        if (auto data = responseData(); data && !data->empty())
            m_responseXMLParser = std::make_shared<ns::XMLParser>(*data);
    }
    return m_responseXMLParser;
}

std::optional<ns::Error> NKXMLRequestOperation::error() const
{
    // An XML error, when there is one, hides any HTTP error.
    if (auto error = XMLError())
        return error;
    return NKHTTPRequestOperation::error();
}

void NKXMLRequestOperation::cancel()
{
    NKHTTPRequestOperation::cancel();
    // The parser is copied under the lock but reached outside it, so the lock is not held while
    // calling into the parser.
    std::shared_ptr<ns::XMLParser> parser;
    {
        std::lock_guard guard(lock());
        parser = m_responseXMLParser;
    }
    if (parser)
        parser->setDelegate({});
}

void NKXMLRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                          FailureBlock failure)
{
    // Weak: the block is the operation's own; it runs while the queue still holds the operation.
    std::weak_ptr<NKXMLRequestOperation> weakSelf =
        std::static_pointer_cast<NKXMLRequestOperation>(sharedHTTPSelf());
    setCompletionBlock([weakSelf, success = std::move(success), failure = std::move(failure)] {
        auto self = weakSelf.lock();
        // A cancelled operation, or one already released, calls neither block.
        if (!self || self->isCancelled())
            return;
        // The parser and the callback hold the operation until they ran: the caller gets it.
        dispatch::async(processingQueue(), [self, success, failure] {
            // The parser is fetched before the error is checked, so a failure still finds it
            // already made.
            auto parser = self->responseXMLParser();
            if (auto error = self->error())
                sendFailure(self, failure, std::move(*error));
            else
                sendSuccess(self, success, parser ? ns::Value(parser) : ns::Value());
        });
    });
}

void NKXMLRequestOperation::setXMLParserCallbacks(XMLParserSuccessBlock success,
                                                  XMLParserFailureBlock failure)
{
    // An absent callback leaves its wrapper empty, and it is passed on that way.
    SuccessBlock onSuccess;
    if (success) {
        onSuccess =
            [success = std::move(success)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Value& parser) {
                success(operation->request(), operation->HTTPResponse(),
                        parser.asObjectOf<ns::XMLParser>());
            };
    }
    FailureBlock onFailure;
    if (failure) {
        onFailure =
            [failure = std::move(failure)](const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                           const ns::Error& error) {
                // The operation here is the XML operation the completion block belongs to, so the
                // static cast holds.
                auto XMLOperation = std::static_pointer_cast<NKXMLRequestOperation>(operation);
                failure(operation->request(), operation->HTTPResponse(), error,
                        XMLOperation->responseXMLParser());
            };
    }
    setCompletionBlockWithSuccess(std::move(onSuccess), std::move(onFailure));
}
