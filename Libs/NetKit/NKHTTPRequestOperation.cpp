/*
 * Runs one HTTP request and judges its reply by rules kept per operation class: acceptable status
 * codes (200 through 299 here) and acceptable content types. classObject() builds those rules
 * once, and canProcessRequest() lets the client choose a class by the request's Accept header.
 * error() compares the reply with the rules of the operation's own class and keeps the first HTTP
 * error it finds. The completion setters hand results or errors to the success or failure queue.
 * pause() and connectionDidReceiveResponse() use Range and Content-Range so that a resumed
 * download continues where it stopped.
 */
#include "Libs/NetKit/NKHTTPRequestOperation.h"

#include <algorithm>

#include "Libs/NetKit/NKOperationClass.h"
#include "foundation/Bundle.h"
#include "foundation/Format.h"
#include "foundation/OutputStream.h"
#include "foundation/Text.h"
#include "foundation/URLResponse.h"

namespace {

// Used when the reply names no MIME type, both in the content-type check and in the text of the
// error.
constexpr const char* kDefaultMIMEType = "application/octet-stream";

// "200-299", "200-299,304": each run of consecutive codes as "first-last", a lone code alone.
std::string statusCodeRanges(const std::set<int>& codes)
{
    // Example {200,201,202,304}: 200 opens a run, the inner loop extends it to 202 and stops at
    // 304, giving "200-202"; 304 stands alone, so the result is "200-202,304". An empty set gives
    // "".
    std::string text;
    auto code = codes.begin();
    while (code != codes.end()) {
        int first = *code;
        int last = first;
        for (++code; code != codes.end() && *code == last + 1; ++code)
            last = *code;
        if (!text.empty())
            text += ",";
        text += first == last ? ns::format("%lu", first) : ns::format("%lu-%lu", first, last);
    }
    return text;
}

std::string contentTypesText(const std::optional<std::set<std::string>>& types)
{
    // A size above 2 means a type already follows "{(". No set, or an empty one, gives "{()}".
    std::string text = "{(";
    if (types) {
        for (const auto& type : *types) {
            if (text.size() > 2)
                text += ", ";
            text += type;
        }
    }
    return text + ")}";
}

// The text split at every character of `separators`, empty pieces kept.
std::vector<std::string> splitAtAny(std::string_view text, std::string_view separators)
{
    // Example "a,,b" split at "," gives "a", "", "b". Empty text gives one empty piece.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find_first_of(separators, start);
        // When no separator is left, substr with npos takes the rest of the text.
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

std::string localized(const std::string& text)
{
    // The text is the key, looked up in the main bundle.
    return ns::Bundle::mainBundle()->localizedStringForKey(text);
}

} // namespace

NKHTTPRequestOperation::NKHTTPRequestOperation(const ns::URLRequest& request)
    : NKURLConnectionOperation(request)
{}

NKHTTPRequestOperation::NKHTTPRequestOperation() : NKHTTPRequestOperation(ns::URLRequest()) {}

const NKOperationClass& NKHTTPRequestOperation::classObject()
{
    // A function-local static, so the class is defined once, on the first call, whichever thread
    // makes it.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKHTTPRequestOperation>("NKHTTPRequestOperation",
                                                        {"NKURLConnectionOperation"});
        std::set<int> successful;
        for (int code = 200; code < 300; ++code)
            successful.insert(code);
        NKOperationClass::Definition definition;
        definition.name = "NKHTTPRequestOperation";
        definition.superclass = &NKURLConnectionOperation::classObject();
        definition.make =
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
            return std::make_shared<NKHTTPRequestOperation>(request);
        };
        definition.canProcessRequest = [](const NKOperationClass& operationClass,
                                          const ns::URLRequest& request) {
            return canProcessRequest(operationClass, request);
        };
        // The set built above, 200 through 299, is the class's own list of successful codes.
        definition.acceptableStatusCodes = std::optional<std::set<int>>(std::move(successful));
        // Its own setting is "any type".
        definition.acceptableContentTypes.emplace(std::nullopt);
        return NKOperationClass::define(std::move(definition));
    }();
    return operationClass;
}

// Defined at start-up, so that a registered name is found before the class is first used.
[[maybe_unused]] static const NKOperationClass& kHTTPRequestOperationClass =
    NKHTTPRequestOperation::classObject();

// MARK: Per-class rules

std::set<int> NKHTTPRequestOperation::acceptableStatusCodes()
{
    // A class without a code set gives an empty set here.
    return classObject().acceptableStatusCodes().value_or(std::set<int>());
}

void NKHTTPRequestOperation::addAcceptableStatusCodes(const std::set<int>& codes)
{
    classObject().addAcceptableStatusCodes(codes);
}

std::optional<std::set<std::string>> NKHTTPRequestOperation::acceptableContentTypes()
{
    return classObject().acceptableContentTypes();
}

void NKHTTPRequestOperation::addAcceptableContentTypes(const std::set<std::string>& types)
{
    classObject().addAcceptableContentTypes(types);
}

bool NKHTTPRequestOperation::canProcessRequest(const ns::URLRequest& request)
{
    return canProcessRequest(classObject(), request);
}

bool NKHTTPRequestOperation::canProcessRequest(const NKOperationClass& operationClass,
                                               const ns::URLRequest& request)
{
    // The base class takes every request. This is why the client can always fall back to it when
    // no registered class matches.
    if (&operationClass == &classObject())
        return true;
    auto types = operationClass.acceptableContentTypes();
    auto accept = request.valueForHTTPHeaderField("Accept");
    // A class without a content-type set, or a request without an Accept header, is never chosen
    // here.
    if (!types || !accept)
        return false;
    // Example Accept "application/json; q=0.9, text/html": the pieces are cut at ";" and trimmed
    // to "application/json" and "text/html". Either one being in the class's set is enough.
    for (const auto& piece : splitAtAny(*accept, ",")) {
        std::string type = ns::text::trimWhitespaceAndNewlines(piece.substr(0, piece.find(';')));
        if (!type.empty() && types->contains(type))
            return true;
    }
    return false;
}

// MARK: The reply

std::shared_ptr<const ns::HTTPURLResponse> NKHTTPRequestOperation::HTTPResponse() const
{
    // Null when the reply is not an HTTP reply.
    return std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response());
}

bool NKHTTPRequestOperation::hasAcceptableStatusCode() const
{
    auto reply = response();
    if (!reply)
        return false;
    auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(reply);
    // A reply that is not HTTP counts as status 200.
    int code = http ? http->statusCode() : 200;
    return objectClass().acceptsStatusCode(code);
}

bool NKHTTPRequestOperation::hasAcceptableContentType() const
{
    auto reply = response();
    if (!reply)
        return false;
    // A reply without a MIME type is judged as application/octet-stream.
    std::string type = reply->MIMEType().value_or(kDefaultMIMEType);
    return objectClass().acceptsContentType(type);
}

std::optional<ns::Error> NKHTTPRequestOperation::error() const
{
    // The HTTP error is built under the operation's lock and kept in m_HTTPError, so later calls
    // return the same error without checking again.
    std::lock_guard guard(lock());
    auto reply = response();
    // No reply means no HTTP judgement; only the connection's own error can apply.
    if (reply && !m_HTTPError) {
        bool statusAcceptable = hasAcceptableStatusCode();
        bool typeAcceptable = hasAcceptableContentType();
        if (!statusAcceptable || !typeAcceptable) {
            auto sent = request();
            ns::Dictionary userInfo;
            if (auto text = responseString())
                userInfo.set(ns::kLocalizedRecoverySuggestionErrorKey, *text);
            if (sent.URL())
                userInfo.set(ns::kURLErrorFailingURLErrorKey,
                             ns::Value(std::make_shared<ns::URL>(*sent.URL())));
            userInfo.set(kNetKitOperationFailingURLRequestErrorKey,
                         ns::Value(std::make_shared<ns::URLRequest>(sent)));
            userInfo.set(kNetKitOperationFailingURLResponseErrorKey,
                         ns::Value(std::const_pointer_cast<ns::URLResponse>(reply)));
            // A bad status code takes precedence: when both checks fail, the error reports the
            // status code.
            if (!statusAcceptable) {
                auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(reply);
                int code = http ? http->statusCode() : 200;
                auto codes = objectClass().acceptableStatusCodes().value_or(std::set<int>());
                userInfo.set(ns::kLocalizedDescriptionKey,
                             localized(ns::format("Expected status code in (%@), got %d",
                                                  statusCodeRanges(codes), code)));
                m_HTTPError = ns::Error(kNetKitErrorDomain, kUnacceptableStatusCodeError,
                                        std::move(userInfo));
            } else if (auto data = responseData(); data && !data->empty()) {
                userInfo.set(
                    ns::kLocalizedDescriptionKey,
                    localized(ns::format("Expected content type %@, got %@",
                                         contentTypesText(objectClass().acceptableContentTypes()),
                                         reply->MIMEType().value_or(kDefaultMIMEType))));
                m_HTTPError = ns::Error(kNetKitErrorDomain, kUnacceptableContentTypeError,
                                        std::move(userInfo));
            }
        }
    }
    // An HTTP error hides any error from the connection layer.
    if (m_HTTPError)
        return m_HTTPError;
    return NKURLConnectionOperation::error();
}

int64_t NKHTTPRequestOperation::totalContentLength() const
{
    std::lock_guard guard(lock());
    return m_totalContentLength;
}

int64_t NKHTTPRequestOperation::offsetContentLength() const
{
    std::lock_guard guard(lock());
    return m_offsetContentLength;
}

// MARK: Callbacks

dispatch::QueuePtr NKHTTPRequestOperation::queueOrMain(const dispatch::QueuePtr& queue)
{
    // Callbacks go to the main queue unless the operation names another.
    return queue ? queue : dispatch::mainQueue();
}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperation::sharedHTTPSelf()
{
    // sharedSelf() gives the connection-operation pointer; this object is known to be an
    // NKHTTPRequestOperation.
    return std::static_pointer_cast<NKHTTPRequestOperation>(sharedSelf());
}

void NKHTTPRequestOperation::setCompletionBlockWithSuccess(SuccessBlock success,
                                                           FailureBlock failure)
{
    // Weak: the block is the operation's own; it runs while the queue still holds the operation.
    std::weak_ptr<NKHTTPRequestOperation> weakSelf = sharedHTTPSelf();
    setCompletionBlock([weakSelf, success = std::move(success), failure = std::move(failure)] {
        auto self = weakSelf.lock();
        // A cancelled operation calls neither callback.
        if (!self || self->isCancelled())
            return;
        if (auto error = self->error()) {
            sendFailure(self, failure, std::move(*error));
            return;
        }
        if (!success)
            return;
        auto data = self->responseData();
        // A reply without data is passed as an empty value.
        sendSuccess(self, success, data ? ns::Value(*data) : ns::Value());
    });
}

void NKHTTPRequestOperation::setReadingCompletionBlock(dispatch::QueuePtr processingQueue,
                                                       ReplyReader read, SuccessBlock success,
                                                       FailureBlock failure)
{
    // Weak: the block is the operation's own; it runs while the queue still holds the operation.
    std::weak_ptr<NKHTTPRequestOperation> weakSelf = sharedHTTPSelf();
    setCompletionBlock([weakSelf, processingQueue = std::move(processingQueue),
                        read = std::move(read), success = std::move(success),
                        failure = std::move(failure)] {
        auto self = weakSelf.lock();
        if (!self || self->isCancelled())
            return;
        if (auto error = self->error()) {
            sendFailure(self, failure, std::move(*error));
            return;
        }
        // The reading and the callback hold the operation until they ran: the caller gets it.
        dispatch::async(processingQueue, [self, read, success, failure] {
            std::optional<ns::Value> value = read(*self);
            // A reader that returns nothing counts as a failure, reported with the operation's
            // error.
            if (!value)
                sendFailure(self, failure, *self->error());
            else
                sendSuccess(self, success, std::move(*value));
        });
    });
}

void NKHTTPRequestOperation::sendFailure(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                         const FailureBlock& failure, ns::Error error)
{
    // Without a failure block nothing is dispatched.
    if (!failure)
        return;
    // The captured operation lives until the failure block has run.
    dispatch::async(queueOrMain(operation->failureCallbackQueue()),
                    [operation, failure, error = std::move(error)] { failure(operation, error); });
}

void NKHTTPRequestOperation::sendSuccess(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                         const SuccessBlock& success, ns::Value value)
{
    if (!success)
        return;
    // As with failures: the success block runs on the operation's success queue, or on the main
    // queue.
    dispatch::async(queueOrMain(operation->successCallbackQueue()),
                    [operation, success, value = std::move(value)] { success(operation, value); });
}

dispatch::QueuePtr NKHTTPRequestOperation::successCallbackQueue() const
{
    // The callback queues are read and written under the operation's lock, because they are set by
    // the caller and read from the completion block.
    std::lock_guard guard(lock());
    return m_successCallbackQueue;
}

void NKHTTPRequestOperation::setSuccessCallbackQueue(dispatch::QueuePtr queue)
{
    std::lock_guard guard(lock());
    m_successCallbackQueue = std::move(queue);
}

dispatch::QueuePtr NKHTTPRequestOperation::failureCallbackQueue() const
{
    std::lock_guard guard(lock());
    return m_failureCallbackQueue;
}

void NKHTTPRequestOperation::setFailureCallbackQueue(dispatch::QueuePtr queue)
{
    std::lock_guard guard(lock());
    m_failureCallbackQueue = std::move(queue);
}

// MARK: Pause and resume

void NKHTTPRequestOperation::pause()
{
    // Pausing an operation that is already paused, finished or cancelled does nothing.
    if (isPaused() || isFinished() || isCancelled())
        return;
    std::lock_guard guard(lock());
    if (isExecuting()) {
        // Counted on the network thread once the connection is stopped: no chunk can then
        // arrive between the count and the stop, so the resumed reply continues exactly there.
        performOnNetworkThread([self = sharedHTTPSelf()] {
            self->stopConnection();
            self->requestRemainingBytes();
        });
    } else {
        // Not yet running: the range can be set at once, as no bytes are arriving.
        requestRemainingBytes();
    }
    // The base pause runs after the stop was scheduled, so the state is paused while the network
    // thread still stops the connection.
    NKURLConnectionOperation::pause();
}

void NKHTTPRequestOperation::requestRemainingBytes()
{
    auto stream = outputStream();
    uint64_t received = 0;
    // A file stream's offset is preferred and clamped at zero; otherwise the length of the bytes
    // written to memory is used. Received stays 0 when neither property is there.
    if (auto offset = stream->propertyForKey(ns::kStreamFileCurrentOffsetKey); offset.isNumber())
        received = static_cast<uint64_t>(std::max<int64_t>(0, offset.integerValue()));
    else if (auto written = stream->propertyForKey(ns::kStreamDataWrittenToMemoryStreamKey);
             written.isData())
        received = written.asData().length();
    ns::MutableURLRequest changed(request());
    // Example: 1500 bytes received gives "Range: bytes=1500-".
    changed.setValue(ns::format("bytes=%llu-", received), "Range");
    if (auto http = HTTPResponse()) {
        // If-Range with the ETag asks for the whole reply again if the resource has changed since.
        if (auto tag = http->valueForHTTPHeaderField("ETag"))
            changed.setValue(*tag, "If-Range");
    }
    setRequest(changed);
}

void NKHTTPRequestOperation::connectionDidReceiveResponse(
    const std::shared_ptr<ns::URLConnection>&,
    const std::shared_ptr<const ns::URLResponse>& response)
{
    std::shared_ptr<ns::OutputStream> stream;
    {
        std::lock_guard guard(lock());
        // The reply is stored before the lengths, under the same lock that totalContentLength()
        // and offsetContentLength() take.
        setResponse(response);
        int64_t total = response->expectedContentLength();
        int64_t offset = 0;
        bool partial = false;
        auto http = std::dynamic_pointer_cast<const ns::HTTPURLResponse>(response);
        auto range = http ? http->valueForHTTPHeaderField("Content-Range") : std::nullopt;
        // Only a 206 reply with a "bytes" Content-Range counts as partial. Any other reply
        // restarts the received data.
        if (http && http->statusCode() == 206 && range && range->starts_with("bytes")) {
            partial = true;
            // "bytes 1000-1999/2000": the first byte sent, and the complete length after "/"
            // ("*" when the server does not know it).
            auto parts = splitAtAny(*range, " -/");
            // A partial reply of any other shape keeps the expected content length and offset 0.
            if (parts.size() == 4) {
                offset = ns::text::integerValue(parts[1]);
                total = ns::text::integerValue(parts[3]);
                if (total <= 0)
                    total = ns::URLResponse::kUnknownLength;
            }
        }
        stream = outputStream();
        // For a full reply, a file stream is rewound to 0. A memory stream that already holds
        // bytes is replaced by a new one scheduled on the current run loop in the operation's
        // modes, so earlier bytes are not kept.
        if (!partial) {
            if (stream->propertyForKey(ns::kStreamFileCurrentOffsetKey).isNumber()) {
                stream->setProperty(ns::Value(int64_t(0)), ns::kStreamFileCurrentOffsetKey);
            } else if (auto written =
                           stream->propertyForKey(ns::kStreamDataWrittenToMemoryStreamKey);
                       written.isData() && !written.asData().empty()) {
                auto fresh = ns::OutputStream::outputStreamToMemory();
                auto loop = ns::RunLoop::current();
                for (const auto& mode : runLoopModes())
                    fresh->scheduleInRunLoop(loop, mode);
                setOutputStream(fresh);
                stream = fresh;
            }
        }
        // A negative offset from the header is clamped to zero.
        m_offsetContentLength = std::max<int64_t>(0, offset);
        m_totalContentLength = total;
    }
    // The stream is opened after the lock is released.
    stream->open();
}
