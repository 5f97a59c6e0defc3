/*
 * Runs one URL load as a queue operation. start moves the state from ready to executing and hands
 * operationDidStart to the shared network thread, which makes and schedules the connection. The
 * connection's delegate messages then arrive there: they record the response, write each chunk to
 * the output stream and report progress on the main queue. The load ends in
 * connectionDidFinishLoading or connectionDidFailWithError, each of which closes the stream and
 * calls finish. Every state change goes through setState, which checks it against the transition
 * table, tells the queue and posts the start or finish notification. Fields and callbacks live
 * under m_lock; delegate methods copy what they need under it and call user blocks outside it.
 */
#include "Libs/NetKit/NKURLConnectionOperation.h"

#include <unicode/ucnv.h>

#include "Libs/NetKit/NKArchivedValues.h"
#include "Libs/NetKit/NKOperationClass.h"
#include "dispatch/Queue.h"
#include "foundation/Format.h"
#include "foundation/InputStream.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/OutputStream.h"
#include "foundation/Perform.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"
#include "foundation/URLAuthenticationChallenge.h"
#include "foundation/URLCredentialStorage.h"
#include "foundation/URLError.h"
#include "foundation/URLProtectionSpace.h"
#include "foundation/URLResponse.h"
#include "uikit/Application.h"

namespace {

constexpr const char* kNetworkThreadName = "NetKit.network";

// The platform's URL error for a reply that cannot be written where it should go.
constexpr int kCannotWriteToFileErrorCode = -3003;

// Archive keys.
constexpr const char* kRequestKey = "request";
constexpr const char* kStateKey = "state";
constexpr const char* kIsCancelledKey = "isCancelled";
constexpr const char* kResponseKey = "response";
constexpr const char* kErrorKey = "error";
constexpr const char* kResponseDataKey = "responseData";
constexpr const char* kTotalBytesReadKey = "totalBytesRead";

// The allowed moves are: ready to paused or executing, ready straight to finished only once
// cancelled, executing to paused or finished, and paused back to ready. Nothing leaves finished.
// So finish() on a ready operation that is not cancelled is refused, and so is a second finish().
bool isStateTransitionValid(NKOperationState from, NKOperationState to, bool isCancelled)
{
    switch (from) {
    case NKOperationState::Ready:
        switch (to) {
        case NKOperationState::Paused:
        case NKOperationState::Executing: return true;
        case NKOperationState::Finished: return isCancelled;
        default: return false;
        }
    case NKOperationState::Executing:
        return to == NKOperationState::Paused || to == NKOperationState::Finished;
    case NKOperationState::Finished: return false;
    case NKOperationState::Paused: return to == NKOperationState::Ready;
    }
    return true; // before the initializer ran
}

// The bytes read as text in the encoding of an IANA charset name; none when the name is unknown
// or the bytes are not valid in it.
std::optional<std::string> decodeText(const ns::Data& data,
                                      const std::optional<std::string>& encodingName)
{
    // With no charset name in the response, the bytes are taken as UTF-8. Names are compared in
    // lower case, so "UTF-8" and "utf8" both take the fast path.
    std::string name = encodingName ? ns::text::lowercase(*encodingName) : "utf-8";
    if (name == "utf-8" || name == "utf8") {
        // Invalid UTF-8 gives no text at all rather than a string with replaced bytes.
        if (!ns::text::isValidUTF8(data.view()))
            return std::nullopt;
        return data.toString();
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status) || !converter)
        return std::nullopt;
    // Stop at the first byte sequence the encoding does not define, instead of substituting.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // The buffer holds two UTF-16 units per input byte plus two, so a 10-byte reply gets 22 units;
    // the result is then cut to what ICU wrote.
    std::u16string units(data.length() * 2 + 2, u'\0');
    int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                   reinterpret_cast<const char*>(data.bytes()),
                                   static_cast<int32_t>(data.length()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    units.resize(static_cast<size_t>(length));
    return ns::text::fromUTF16(units);
}

ns::Error cancellationError(const ns::URLRequest& request)
{
    // The same cancelled URL error is used whether the cancel came before the connection existed
    // or during the load.
    return ns::makeURLError(ns::URLErrorCode::kCancelled, request.URL());
}

} // namespace

// MARK: Making

NKURLConnectionOperation::NKURLConnectionOperation(const ns::URLRequest& request)
    : m_request(request), m_outputStream(ns::OutputStream::outputStreamToMemory())
{
    // The memory stream is scheduled on the run loop of the thread that builds the operation, in
    // the modes held at this point; operationDidStart schedules it again on the network thread.
    auto loop = ns::RunLoop::current();
    for (const auto& mode : m_runLoopModes)
        m_outputStream->scheduleInRunLoop(loop, mode);
    // Setting ready here goes through the transition check and notifications like any later
    // change.
    setState(NKOperationState::Ready);
}

NKURLConnectionOperation::NKURLConnectionOperation() : NKURLConnectionOperation(ns::URLRequest()) {}

// Closes the output stream, and ends a background task begun by
// setShouldExecuteAsBackgroundTaskWithExpirationHandler if its expiration handler never ran.
NKURLConnectionOperation::~NKURLConnectionOperation()
{
    if (m_outputStream)
        m_outputStream->close();
    if (m_backgroundTaskIdentifier != ui::Application::kBackgroundTaskInvalid)
        ui::Application::sharedApplication()->endBackgroundTask(m_backgroundTaskIdentifier);
}

const NKOperationClass& NKURLConnectionOperation::classObject()
{
    // Runs once, on the first call from whichever thread. The same call registers the class for
    // archiving under its name, and its factory makes a plain connection operation for a request.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        ns::registerCodingClass<NKURLConnectionOperation>("NKURLConnectionOperation");
        NKOperationClass::Definition definition;
        definition.name = "NKURLConnectionOperation";
        definition.make = [](const ns::URLRequest& request) {
            return std::make_shared<NKURLConnectionOperation>(request);
        };
        return NKOperationClass::define(std::move(definition));
    }();
    return operationClass;
}

std::shared_ptr<ns::Thread> NKURLConnectionOperation::networkRequestThread()
{
    // The thread that drives the platform's URL loading, named for the library on first use,
    // whatever thread asks first; it runs its loop until the process ends. Connections made
    // there hand their requests over and receive the replies without another thread in
    // between.
    static ns::NoDestructor<std::shared_ptr<ns::Thread>> thread([] {
        auto engineThread = ns::URLConnection::loadingThread();
        engineThread->setName(kNetworkThreadName);
        return engineThread;
    }());
    return *thread;
}

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::sharedSelf()
{
    // This is null when the operation is not owned by a shared_ptr or is being destroyed; the
    // tasks and notifications that use it then carry no operation.
    return std::static_pointer_cast<NKURLConnectionOperation>(weak_from_this().lock());
}

std::shared_ptr<const NKURLConnectionOperation> NKURLConnectionOperation::sharedSelf() const
{
    return std::static_pointer_cast<const NKURLConnectionOperation>(weak_from_this().lock());
}

// MARK: State

const char* NKURLConnectionOperation::keyPathFromOperationState(NKOperationState state)
{
    // Used by description(); a value outside the four states shows as "state".
    switch (state) {
    case NKOperationState::Paused: return "isPaused";
    case NKOperationState::Ready: return "isReady";
    case NKOperationState::Executing: return "isExecuting";
    case NKOperationState::Finished: return "isFinished";
    }
    return "state";
}

void NKURLConnectionOperation::setState(NKOperationState state)
{
    // start, pause, resume and initWithCoder already hold m_lock when they call here, so this
    // takes it again on the same thread. A refused transition is dropped silently, with no
    // notification.
    std::lock_guard lock(m_lock);
    if (!isStateTransitionValid(m_state.load(), state, isCancelled()))
        return;
    NKOperationState from = m_state.exchange(state, std::memory_order_acq_rel);
    // The queue learns of the change (a free slot, a finished dependency, the completion block),
    // except of the start from ready: the queue asked for it itself and tracks nothing it
    // changes, so telling it would only cost every request two background jobs.
    if (!(from == NKOperationState::Ready && state == NKOperationState::Executing))
        stateDidChange();
    // Whoever counts running operations learns of it here and now, on this thread.
    if (state == NKOperationState::Finished)
        ns::NotificationCenter::defaultCenter().post(NKOperationFinishNotification, sharedSelf());
    else if (state == NKOperationState::Executing)
        ns::NotificationCenter::defaultCenter().post(NKOperationStartNotification, sharedSelf());
}

bool NKURLConnectionOperation::isReady() const
{
    // Ready needs both this state and the base operation's own readiness check, so a paused or
    // finished operation is never ready.
    return state() == NKOperationState::Ready && ns::Operation::isReady();
}

bool NKURLConnectionOperation::isExecuting() const
{
    return state() == NKOperationState::Executing;
}

bool NKURLConnectionOperation::isFinished() const
{
    return state() == NKOperationState::Finished;
}

bool NKURLConnectionOperation::isPaused() const
{
    return state() == NKOperationState::Paused;
}

void NKURLConnectionOperation::performOnNetworkThread(std::function<void()> task)
{
    // Does not wait: the task is queued on the network thread's run loop in this operation's
    // current modes, and the caller returns at once.
    ns::performOnThread(networkRequestThread(), std::move(task), ns::WaitUntilDone::No,
                        runLoopModes());
}

void NKURLConnectionOperation::start()
{
    std::lock_guard lock(m_lock);
    // A paused, executing or finished operation ignores start; resume sets ready first so that its
    // start gets through.
    if (!isReady())
        return;
    setState(NKOperationState::Executing);
    // The task keeps the operation alive until it ran; the queue keeps it until it finishes.
    performOnNetworkThread([self = sharedSelf()] { self->operationDidStart(); });
}

void NKURLConnectionOperation::operationDidStart()
{
    std::lock_guard lock(m_lock);
    if (isCancelled()) {
        // Cancelled before its connection was made: it ends with the cancellation error too, so
        // that nobody reading the finished operation takes it for an empty success.
        if (!m_error)
            m_error = cancellationError(m_request);
        finish();
        return;
    }
    std::weak_ptr<ns::URLConnectionDelegate> delegate = sharedSelf();
    // The connection is made on the network thread but not started, so it can be scheduled in each
    // mode of this thread's run loop before any delegate message arrives. The delegate is held
    // weakly, so the connection does not keep the operation alive.
    m_connection = ns::URLConnection::make(m_request, delegate, ns::StartImmediately::No);
    auto loop = ns::RunLoop::current();
    for (const auto& mode : m_runLoopModes) {
        m_connection->scheduleInRunLoop(loop, mode);
        m_outputStream->scheduleInRunLoop(loop, mode);
    }
    m_connection->start();
}

void NKURLConnectionOperation::finish()
{
    // Only an executing operation, or a ready one that is cancelled, moves to finished; otherwise
    // this call changes nothing.
    setState(NKOperationState::Finished);
}

void NKURLConnectionOperation::cancel()
{
    std::lock_guard lock(m_lock);
    // A finished or already cancelled operation ignores a second cancel, so the network task is
    // queued only once.
    if (isFinished() || isCancelled())
        return;
    // The cancelled flag is set at once on the calling thread, while the connection itself is torn
    // down on the network thread where it lives.
    ns::Operation::cancel();
    performOnNetworkThread([self = sharedSelf()] { self->cancelConnection(); });
}

void NKURLConnectionOperation::cancelConnection()
{
    if (!m_connection)
        return;
    // The local copy keeps the connection alive through the failure path, which resets
    // m_connection.
    auto connection = m_connection;
    connection->cancel();
    // The operation ends as a cancelled load: the error is recorded, the stream is closed and the
    // state becomes finished.
    connectionDidFailWithError(connection, cancellationError(request()));
}

// Used by pause: the connection is dropped without recording an error or finishing, so the
// operation can start again later.
void NKURLConnectionOperation::stopConnection()
{
    if (!m_connection)
        return;
    m_connection->cancel();
    m_connection.reset();
}

void NKURLConnectionOperation::pause()
{
    // Finished or cancelled operations cannot be paused.
    if (isPaused() || isFinished() || isCancelled())
        return;
    std::lock_guard lock(m_lock);
    if (isExecuting()) {
        performOnNetworkThread([self = sharedSelf()] { self->stopConnection(); });
        // Observers counting running operations see this one end, since a paused operation is no
        // longer loading; setState itself posts only on executing and finished.
        ns::NotificationCenter::defaultCenter().post(NKOperationFinishNotification, sharedSelf());
    }
    // The move is valid from ready or executing. The connection's stop is only queued when the
    // state changes, not yet done.
    setState(NKOperationState::Paused);
}

void NKURLConnectionOperation::resume()
{
    if (!isPaused())
        return;
    std::lock_guard lock(m_lock);
    // Paused goes back to ready first, the only move out of paused; start then makes a new
    // connection on the network thread.
    setState(NKOperationState::Ready);
    start();
}

void NKURLConnectionOperation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(m_lock);
    // The block is set under m_lock, the same lock setState holds while it reports a state change.
    ns::Operation::setCompletionBlock(std::move(block));
}

// MARK: Fields

ns::URLRequest NKURLConnectionOperation::request() const
{
    std::lock_guard lock(m_lock);
    return m_request;
}

void NKURLConnectionOperation::setRequest(const ns::URLRequest& request)
{
    std::lock_guard lock(m_lock);
    m_request = request;
}

std::shared_ptr<const ns::URLResponse> NKURLConnectionOperation::response() const
{
    std::lock_guard lock(m_lock);
    return m_response;
}

void NKURLConnectionOperation::setResponse(std::shared_ptr<const ns::URLResponse> response)
{
    std::lock_guard lock(m_lock);
    m_response = std::move(response);
}

std::optional<ns::Error> NKURLConnectionOperation::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void NKURLConnectionOperation::setError(std::optional<ns::Error> error)
{
    std::lock_guard lock(m_lock);
    m_error = std::move(error);
}

std::optional<ns::Data> NKURLConnectionOperation::responseData() const
{
    std::lock_guard lock(m_lock);
    return m_responseData;
}

std::optional<std::string> NKURLConnectionOperation::responseString() const
{
    std::lock_guard lock(m_lock);
    // The text is decoded once, the first time both the response and its data exist. Later calls
    // return the stored result, even when it is none because the bytes did not decode.
    if (!m_responseStringMade && m_response && m_responseData) {
        m_responseString = decodeText(*m_responseData, m_response->textEncodingName());
        m_responseStringMade = true;
    }
    return m_responseString;
}

int64_t NKURLConnectionOperation::totalBytesRead() const
{
    std::lock_guard lock(m_lock);
    return m_totalBytesRead;
}

std::shared_ptr<ns::InputStream> NKURLConnectionOperation::inputStream() const
{
    std::lock_guard lock(m_lock);
    // The input stream is the request's body stream; no separate field holds it.
    return m_request.HTTPBodyStream();
}

void NKURLConnectionOperation::setInputStream(std::shared_ptr<ns::InputStream> stream)
{
    std::lock_guard lock(m_lock);
    // The request is replaced as a whole: a mutable copy gets the new body stream and is stored
    // back.
    ns::MutableURLRequest changed(m_request);
    changed.setHTTPBodyStream(std::move(stream));
    m_request = changed;
}

std::shared_ptr<ns::OutputStream> NKURLConnectionOperation::outputStream() const
{
    std::lock_guard lock(m_lock);
    return m_outputStream;
}

void NKURLConnectionOperation::setOutputStream(std::shared_ptr<ns::OutputStream> stream)
{
    std::shared_ptr<ns::OutputStream> old;
    {
        std::lock_guard lock(m_lock);
        // Setting the stream already in use does nothing, so that stream is never closed during
        // the load.
        if (stream == m_outputStream)
            return;
        // The old stream is closed only after the lock is released.
        old = std::move(m_outputStream);
        m_outputStream = std::move(stream);
    }
    if (old)
        old->close();
}

ns::RunLoop::Modes NKURLConnectionOperation::runLoopModes() const
{
    std::lock_guard lock(m_lock);
    return m_runLoopModes;
}

void NKURLConnectionOperation::setRunLoopModes(ns::RunLoop::Modes modes)
{
    std::lock_guard lock(m_lock);
    m_runLoopModes = std::move(modes);
}

void NKURLConnectionOperation::setUploadProgressBlock(UploadProgressBlock block)
{
    std::lock_guard lock(m_lock);
    m_uploadProgress = std::move(block);
}

void NKURLConnectionOperation::setDownloadProgressBlock(DownloadProgressBlock block)
{
    std::lock_guard lock(m_lock);
    m_downloadProgress = std::move(block);
}

void NKURLConnectionOperation::setAuthenticationAgainstProtectionSpaceBlock(
    AuthenticationAgainstProtectionSpaceBlock block)
{
    std::lock_guard lock(m_lock);
    m_authenticationAgainstProtectionSpace = std::move(block);
}

void NKURLConnectionOperation::setAuthenticationChallengeBlock(AuthenticationChallengeBlock block)
{
    std::lock_guard lock(m_lock);
    m_authenticationChallenge = std::move(block);
}

void NKURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block)
{
    std::lock_guard lock(m_lock);
    m_cacheResponse = std::move(block);
}

void NKURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block)
{
    std::lock_guard lock(m_lock);
    m_redirectResponse = std::move(block);
}

void NKURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(
    std::function<void()> handler)
{
    std::lock_guard lock(m_lock);
    // An operation holds at most one background task: a second call keeps the first task and drops
    // the new handler.
    if (m_backgroundTaskIdentifier != ui::Application::kBackgroundTaskInvalid)
        return;
    // The handler holds the operation weakly, so the background task does not keep a dropped
    // operation alive.
    std::weak_ptr<NKURLConnectionOperation> weakSelf = sharedSelf();
    m_backgroundTaskIdentifier =
        ui::Application::sharedApplication()->beginBackgroundTaskWithExpirationHandler(
            [weakSelf, handler = std::move(handler)] {
                // On expiry the caller's handler runs first. Then the load is cancelled, and the
                // task is ended and marked invalid so the destructor does not end it again.
                if (handler)
                    handler();
                auto self = weakSelf.lock();
                if (!self)
                    return;
                self->cancel();
                std::lock_guard lock(self->m_lock);
                ui::Application::sharedApplication()->endBackgroundTask(
                    self->m_backgroundTaskIdentifier);
                self->m_backgroundTaskIdentifier = ui::Application::kBackgroundTaskInvalid;
            });
}

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::copy() const
{
    // The copy is a new operation of the same class on the current request. It gets the six
    // callback blocks, but not the state, response, data, error or completion block.
    auto operation = objectClass().make(request());
    if (!operation)
        return nullptr;
    std::lock_guard lock(m_lock);
    operation->setUploadProgressBlock(m_uploadProgress);
    operation->setDownloadProgressBlock(m_downloadProgress);
    operation->setAuthenticationAgainstProtectionSpaceBlock(m_authenticationAgainstProtectionSpace);
    operation->setAuthenticationChallengeBlock(m_authenticationChallenge);
    operation->setCacheResponseBlock(m_cacheResponse);
    operation->setRedirectResponseBlock(m_redirectResponse);
    return operation;
}

// MARK: Object, coding

std::string NKURLConnectionOperation::className() const
{
    // Subclasses report the name of their own class object.
    return objectClass().name();
}

std::string NKURLConnectionOperation::description() const
{
    std::lock_guard lock(m_lock);
    return ns::format("<%@: %p, state: %@, cancelled: %@ request: %@, response: %@>", className(),
                      static_cast<const void*>(this), keyPathFromOperationState(state()),
                      isCancelled() ? "YES" : "NO", m_request, m_response);
}

void NKURLConnectionOperation::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    // Archiving stops a running load first, as the archive can only hold a resumable state;
    // that is the one change encoding makes to the operation.
    const_cast<NKURLConnectionOperation*>(this)->pause();
    std::lock_guard lock(m_lock);
    coder.encodeObject(nk::archive::fromRequest(m_request), kRequestKey);
    auto current = state();
    // Executing and paused are stored as ready so a restored operation can be started again; ready
    // and finished are stored as they are.
    bool resumable = current == NKOperationState::Executing || current == NKOperationState::Paused;
    coder.encodeInteger(resumable ? static_cast<int64_t>(NKOperationState::Ready)
                                  : static_cast<int64_t>(current),
                        kStateKey);
    coder.encodeBool(isCancelled(), kIsCancelledKey);
    coder.encodeObject(nk::archive::fromResponse(m_response), kResponseKey);
    coder.encodeObject(nk::archive::fromError(m_error), kErrorKey);
    coder.encodeObject(m_responseData ? ns::Value(*m_responseData) : ns::Value(), kResponseDataKey);
    coder.encodeObject(ns::Value(m_totalBytesRead), kTotalBytesReadKey);
}

void NKURLConnectionOperation::initWithCoder(ns::KeyedUnarchiver& coder)
{
    std::lock_guard lock(m_lock);
    m_request = nk::archive::toRequest(coder.decodeObjectForKey(kRequestKey));
    // The stored state is applied through setState, with its transition check and notifications,
    // before the cancelled flag is restored.
    setState(static_cast<NKOperationState>(coder.decodeIntegerForKey(kStateKey)));
    if (coder.decodeBoolForKey(kIsCancelledKey))
        ns::Operation::cancel();
    m_response = nk::archive::toResponse(coder.decodeObjectForKey(kResponseKey));
    m_error = nk::archive::toError(coder.decodeObjectForKey(kErrorKey));
    // Data is restored only when the archive holds data; otherwise the field is left as it was.
    if (auto data = coder.decodeObjectForKey(kResponseDataKey); data.isData())
        m_responseData = data.asData();
    m_totalBytesRead = coder.decodeObjectForKey(kTotalBytesReadKey).integerValue();
}

// MARK: Connection messages

std::optional<ns::URLRequest> NKURLConnectionOperation::connectionWillSendRequest(
    const std::shared_ptr<ns::URLConnection>& connection, const ns::URLRequest& request,
    const std::shared_ptr<const ns::URLResponse>& redirectResponse)
{
    RedirectResponseBlock redirect;
    {
        // The block is copied under the lock and called outside it, so it may call this
        // operation's locked accessors; the other delegate methods follow the same pattern.
        std::lock_guard lock(m_lock);
        redirect = m_redirectResponse;
    }
    // Without a block, every redirect is followed as the connection proposes it.
    if (redirect)
        return redirect(connection, request, redirectResponse);
    return request;
}

bool NKURLConnectionOperation::connectionCanAuthenticateAgainstProtectionSpace(
    const std::shared_ptr<ns::URLConnection>& connection,
    const ns::URLProtectionSpace& protectionSpace)
{
    AuthenticationAgainstProtectionSpaceBlock answer;
    {
        std::lock_guard lock(m_lock);
        answer = m_authenticationAgainstProtectionSpace;
    }
    if (answer)
        return answer(connection, protectionSpace);
    const std::string& method = protectionSpace.authenticationMethod();
    // Without a block, the operation handles every authentication method except server trust and
    // client certificates.
    return method != ns::kURLAuthenticationMethodServerTrust &&
           method != ns::kURLAuthenticationMethodClientCertificate;
}

void NKURLConnectionOperation::connectionDidReceiveAuthenticationChallenge(
    const std::shared_ptr<ns::URLConnection>& connection,
    const std::shared_ptr<ns::URLAuthenticationChallenge>& challenge)
{
    AuthenticationChallengeBlock answer;
    std::optional<ns::URL> url;
    {
        std::lock_guard lock(m_lock);
        answer = m_authenticationChallenge;
        url = m_request.URL();
    }
    if (answer) {
        answer(connection, challenge);
        return;
    }
    const auto& sender = challenge->sender();
    // A challenge that has already failed once gets no credential, so a wrong password is not sent
    // again and again.
    if (challenge->previousFailureCount() > 0) {
        sender->continueWithoutCredentialForAuthenticationChallenge(*challenge);
        return;
    }
    std::optional<ns::URLCredential> credential;
    // The credential comes from the first source that has one. First is the user and password in
    // the request's URL, used without being stored. Next is the stored credential for that URL
    // user in the challenge's protection space. Last is that space's default credential.
    if (url && url->user() && url->password()) {
        credential =
            ns::URLCredential(*url->user(), *url->password(), ns::URLCredentialPersistence::None);
    } else {
        auto& storage = ns::URLCredentialStorage::sharedCredentialStorage();
        if (url && url->user()) {
            auto stored = storage.credentialsForProtectionSpace(challenge->protectionSpace());
            if (auto found = stored.find(*url->user()); found != stored.end())
                credential = found->second;
        } else {
            credential = storage.defaultCredentialForProtectionSpace(challenge->protectionSpace());
        }
    }
    if (credential)
        sender->useCredential(*credential, *challenge);
    else
        sender->continueWithoutCredentialForAuthenticationChallenge(*challenge);
}

void NKURLConnectionOperation::connectionDidSendBodyData(const std::shared_ptr<ns::URLConnection>&,
                                                         int64_t bytesWritten,
                                                         int64_t totalBytesWritten,
                                                         int64_t totalBytesExpectedToWrite)
{
    UploadProgressBlock progress;
    {
        std::lock_guard lock(m_lock);
        progress = m_uploadProgress;
    }
    if (!progress)
        return;
    // Progress goes to the main queue, carrying the values of this call.
    dispatch::async(dispatch::mainQueue(),
                    [=] { progress(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite); });
}

void NKURLConnectionOperation::connectionDidReceiveResponse(
    const std::shared_ptr<ns::URLConnection>&,
    const std::shared_ptr<const ns::URLResponse>& response)
{
    std::shared_ptr<ns::OutputStream> stream;
    {
        std::lock_guard lock(m_lock);
        // A later response replaces the earlier one. The stream is opened here, before any data
        // arrives.
        m_response = response;
        stream = m_outputStream;
    }
    stream->open();
}

void NKURLConnectionOperation::connectionDidReceiveData(
    const std::shared_ptr<ns::URLConnection>& connection, const ns::Data& data)
{
    int64_t length = static_cast<int64_t>(data.length());
    int64_t totalBytesRead = 0;
    int64_t expected = ns::URLResponse::kUnknownLength;
    std::shared_ptr<ns::OutputStream> stream;
    DownloadProgressBlock progress;
    {
        std::lock_guard lock(m_lock);
        // The total counts every byte received, including a chunk that then fails to be written: a
        // 100-byte chunk after 300 bytes gives 400.
        m_totalBytesRead += length;
        totalBytesRead = m_totalBytesRead;
        // Without a response, the expected length stays unknown.
        if (m_response)
            expected = m_response->expectedContentLength();
        stream = m_outputStream;
        progress = m_downloadProgress;
    }
    // A failed write has already failed the load, so no progress is reported for that chunk.
    if (!writeToOutputStream(stream, connection, data))
        return;
    if (!progress)
        return;
    // The total as it stood when this chunk arrived: later chunks may arrive before the main
    // queue runs the callback.
    dispatch::async(dispatch::mainQueue(), [=] { progress(length, totalBytesRead, expected); });
}

bool NKURLConnectionOperation::writeToOutputStream(
    const std::shared_ptr<ns::OutputStream>& stream,
    const std::shared_ptr<ns::URLConnection>& connection, const ns::Data& data)
{
    size_t written = 0;
    // Writing stops when the chunk is done, when the stream reports no space, or when a write
    // returns 0 or less.
    while (written < data.length() && stream->hasSpaceAvailable()) {
        int64_t count = stream->write(data.bytes() + written, data.length() - written);
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    // For example, a 100-byte chunk of which the stream takes 60 before it stops gives an error
    // message with "60 of 100 bytes".
    if (written == data.length())
        return true;

    // The stream took less than the whole chunk: the reply cannot be kept whole, so the load
    // stops here with an error rather than "succeed" with bytes missing.
    auto url = request().URL();
    ns::Dictionary userInfo{
        {ns::kLocalizedDescriptionKey,
         ns::format("The reply from %@ could not be written to its output stream (%zu of %zu "
                    "bytes of a chunk written).",
                    url ? url->absoluteString() : std::string("(no URL)"), written,
                    data.length())}};
    if (url) {
        userInfo.set(ns::kURLErrorFailingURLErrorKey, ns::Value(std::make_shared<ns::URL>(*url)));
        userInfo.set(ns::kURLErrorFailingURLStringErrorKey, url->absoluteString());
    }
    if (auto streamError = stream->streamError())
        userInfo.set(ns::kUnderlyingErrorKey, ns::Value(std::make_shared<ns::Error>(*streamError)));
    // The connection is cancelled first, then failed through the same path as a connection error:
    // the error is recorded, the stream closed and the operation finished.
    connection->cancel();
    connectionDidFailWithError(
        connection, ns::Error(ns::kURLErrorDomain, kCannotWriteToFileErrorCode, userInfo));
    return false;
}

void NKURLConnectionOperation::connectionDidFinishLoading(const std::shared_ptr<ns::URLConnection>&)
{
    std::shared_ptr<ns::OutputStream> stream;
    {
        std::lock_guard lock(m_lock);
        stream = m_outputStream;
        // The bytes come from the memory stream's written-data property. A stream of another kind
        // gives no data, and m_responseData is left as it was.
        auto written = stream->propertyForKey(ns::kStreamDataWrittenToMemoryStreamKey);
        if (written.isData())
            m_responseData = written.asData();
    }
    stream->close();
    // finish() runs after the stream is closed and before m_connection is reset.
    finish();
    m_connection.reset();
}

void NKURLConnectionOperation::connectionDidFailWithError(const std::shared_ptr<ns::URLConnection>&,
                                                          const ns::Error& error)
{
    std::shared_ptr<ns::OutputStream> stream;
    {
        std::lock_guard lock(m_lock);
        // Any earlier error, such as a write failure, is replaced by this one.
        m_error = error;
        stream = m_outputStream;
    }
    stream->close();
    finish();
    m_connection.reset();
}
