// WRHTTPRequest's receiving half: the events of the read stream, the response head (status,
// headers, cookies, encoding, length), redirects, the body into memory or into a file (inflated
// on arrival or at the end), the end of the response and the stream's errors. All of it runs on
// the thread that runs the request, under the request's lock; notices go to the main thread.
#include "Libs/WRHTTPRequest/WRHTTPRequest.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <zlib.h>

#include "Libs/WRHTTPRequest/WRCacheDelegate.h"
#include "Libs/WRHTTPRequest/WRDataDecompressor.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestError.h"
#include "Libs/WRHTTPRequest/WRHTTPRequestShared.h"
#include "cfnetwork/HTTPAuthentication.h"
#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/NetworkErrors.h"
#include "cfnetwork/ReadStream.h"
#include "cfnetwork/StreamProperties.h"
#include "foundation/FileManager.h"
#include "foundation/Format.h"
#include "foundation/HTTPCookieStorage.h"
#include "foundation/OutputStream.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "foundation/Thread.h"

namespace {

using Method = WRHTTPRequestDelegate::Method;
using wrhttp::makeError;
using wrhttp::sharedNetworkState;
using wrhttp::shareError;

// Reads take more at a time when the body is known to be large.
constexpr size_t kSmallReadSize = 16384;
constexpr size_t kMediumReadSize = 65536;
constexpr size_t kLargeReadSize = 262144;
// A gzip body inflated as it arrives is read in pieces that inflate to about this much each: a
// piece is inflated in one go, and deflate may expand it a thousandfold. The first piece is
// read as if it did; the next ones are sized by how much the last one grew.
constexpr size_t kInflatedPieceSize = 256 * 1024;
// How long one turn of the request thread's loop reads a body at most.
constexpr auto kReadTurn = std::chrono::milliseconds(4);
// The most room a body in memory gets before it has arrived.
constexpr uint64_t kMaxReservation = 64 * 1024 * 1024;
// Room for a body in memory smaller than this is made in place, under the request's lock: the
// move takes no more than a millisecond or two.
constexpr size_t kLockedGrowth = 4 * 1024 * 1024;
// A larger body moves into its larger buffer this much at a time.
constexpr size_t kGrowthPiece = 16 * 1024 * 1024;
// The size of an empty gzip body: a HEAD reply announcing it says nothing of the real length.
constexpr uint64_t kEmptyGzipBodyLength = 20;

const char* const kConnectionFailureDescription = "A connection failure occurred";

// A "Content-Length" value: decimal digits only ("010" is ten; "0x10", "-1" and "12 kB" are no
// length at all).
std::optional<uint64_t> parseContentLength(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The errors of a kept connection the server closed: the request starts once more on a new one.
bool isClosedConnectionError(const ns::Error& error)
{
    if (error.domain() == ns::kPOSIXErrorDomain)
        return error.code() == ENOTCONN || error.code() == EPIPE;
    return error.domain() == cf::kErrorDomainCFNetwork &&
           error.code() == cf::NetworkErrorCode::kNetworkConnectionLost;
}

// Whether two URLs name the same server: scheme, host and port (the scheme's default port when
// none is written).
bool sameOrigin(const ns::URL& first, const ns::URL& second)
{
    auto port = [](const ns::URL& url) {
        if (auto explicitPort = url.port())
            return static_cast<int64_t>(*explicitPort);
        return static_cast<int64_t>(ns::text::lowercase(url.scheme()) == "https" ? 443 : 80);
    };
    return ns::text::lowercase(first.scheme()) == ns::text::lowercase(second.scheme()) &&
           ns::text::lowercase(first.host().value_or("")) ==
               ns::text::lowercase(second.host().value_or("")) &&
           port(first) == port(second);
}

// A large body's buffer is asked for in huge pages: filled page by page, a body of hundreds of
// megabytes costs the system a fault for every 4 KiB, which adds up to a good part of a second.
// Asked before the buffer is written; only the whole huge pages inside it can be had so.
void preferHugePages(const std::vector<uint8_t>& buffer)
{
    constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
    if (buffer.capacity() < 2 * kHugePage)
        return;
    const auto start = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + buffer.capacity()) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool isSecureTransportError(const ns::Error& error)
{
    return error.domain() == cf::kOSStatusErrorDomain &&
           error.code() >= cf::SecureTransportCode::kBadCipherSuite &&
           error.code() <= cf::SecureTransportCode::kProtocol;
}

} // namespace

// MARK: Stream events

void WRHTTPRequest::handleNetworkEvent(unsigned type)
{
    auto keepAlive = self();
    bool redirect = false;
    bool authenticate = false;
    if (type == ns::kStreamEventEndEncountered && !inflateBodyAtEnd())
        return;
    {
        std::unique_lock guard(m_lock);
        if (m_complete || m_cancelled)
            return;
        switch (type) {
        case ns::kStreamEventHasBytesAvailable:
            // It takes the lock itself, and lets go of it while it inflates.
            guard.unlock();
            handleBytesAvailable();
            guard.lock();
            if (m_cancelled)
                return;
            break;
        case ns::kStreamEventErrorOccurred: handleStreamError(); break;
        case ns::kStreamEventEndEncountered: handleStreamComplete(); break;
        default: break;
        }
        performThrottling();
        redirect = m_downloadComplete && m_needsRedirect;
        authenticate = m_downloadComplete && m_authenticationNeeded != 0;
    }
    // Outside the lock: a cancel from another thread may come in between.
    if (redirect) {
        if (willAskDelegateToConfirmRedirect())
            return;
        performRedirect();
    } else if (authenticate) {
        attemptToApplyCredentialsAndResume();
    }
}

// MARK: The response head

void WRHTTPRequest::readResponseHeaders()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    m_authenticationNeeded = 0;
    if (!m_readStream)
        return;
    auto head = m_readStream->propertyForKey(cf::kStreamPropertyHTTPResponseHeader)
                    .asObjectOf<cf::HTTPMessage>();
    // An incomplete head is read again at the next event.
    if (!head || !head->isHeaderComplete())
        return;
    m_responseHeaders = head->allHeaderFields();
    m_responseStatusCode = head->responseStatusCode();
    m_responseStatusMessage = head->responseStatusLine();
    if (auto cache = m_downloadCache.lock(); cache && cache->canUseCachedDataForRequest(*this)) {
        cache->updateExpiryForRequest(*this, m_secondsToCache);
        useDataFromCache();
        return;
    }
    if (m_responseStatusCode == 401)
        m_authenticationNeeded = 1;
    else if (m_responseStatusCode == 407)
        m_authenticationNeeded = 2;

    // Basic credentials sent before any challenge are remembered once they have worked.
    if (m_authenticationNeeded == 0 && !m_requestAuthentication &&
        m_authenticationScheme == cf::kHTTPAuthenticationSchemeBasic && m_username && m_password &&
        m_useSessionPersistence) {
        auto credentials = std::make_shared<ns::Dictionary>();
        credentials->set(cf::kHTTPAuthenticationUsername, *m_username);
        credentials->set(cf::kHTTPAuthenticationPassword, *m_password);
        SessionCredentials entry;
        entry.credentials = std::move(credentials);
        entry.authenticationScheme = cf::kHTTPAuthenticationSchemeBasic;
        entry.url = m_url;
        storeAuthenticationCredentialsInSessionStore(std::move(entry));
    }

    parseStringEncodingFromHeaders();

    m_responseCookies =
        ns::HTTPCookie::cookiesWithResponseHeaderFields(head->headerFields(), *m_url);
    if (m_useCookiePersistence) {
        ns::HTTPCookieStorage::sharedHTTPCookieStorage().setCookies(m_responseCookies, m_url);
        for (const auto& cookie : m_responseCookies)
            addSessionCookie(cookie);
    }

    if (!willRedirect()) {
        // A HEAD request made for another writes what it learns into that one.
        auto main = m_mainRequest.lock();
        WRHTTPRequest& target = main ? *main : *this;
        auto length = parseContentLength(head->headerFieldValue("Content-Length").value_or(""));
        bool resetsProgress = m_showAccurateProgress && m_shouldResetDownloadProgress;
        if (length && main && m_allowCompressedResponse && *length == kEmptyGzipBodyLength &&
            resetsProgress) {
            main->setShowAccurateProgress(false);
            main->incrementDownloadSizeBy(1);
        } else if (length) {
            std::lock_guard targetGuard(target.m_lock);
            target.m_contentLength = *length;
            if (resetsProgress)
                target.incrementDownloadSizeBy(
                    static_cast<int64_t>(target.m_contentLength + target.m_partialDownloadSize));
        } else if (resetsProgress) {
            target.setShowAccurateProgress(false);
            target.incrementDownloadSizeBy(1);
        }
    }

    if (usesConnectionPool())
        decideConnectionReuse(*head);

    requestReceivedResponseHeaders(*m_responseHeaders);
}

void WRHTTPRequest::parseStringEncodingFromHeaders()
{
    std::lock_guard guard(m_lock);
    ns::StringEncoding encoding = m_defaultResponseEncoding;
    parseMimeType(nullptr, &encoding, responseHeader("Content-Type"));
    m_responseEncoding = encoding;
}

// MARK: Redirects

bool WRHTTPRequest::willRedirect()
{
    std::lock_guard guard(m_lock);
    if (!m_shouldRedirect)
        return false;
    auto location = responseHeader("Location");
    if (!location)
        return false;
    const int32_t status = m_responseStatusCode;
    // A 308 keeps its method and body as a 307 does.
    const bool keepsBody = status == 307 || status == 308;
    if (status != 301 && status != 302 && status != 303 && !keepsBody)
        return false;

    requestRedirected();
    if (!keepsBody && (status == 303 || !m_shouldUseRFC2616RedirectBehaviour)) {
        // The next leg is a plain GET: no body, and of the caller's headers only those that
        // say who asks and what it takes; the library's own are built again. A body file the
        // library wrote goes now; a 307 or 308 sends it again, and it goes with the request.
        m_requestMethod = "GET";
        m_postBody.reset();
        m_postLength = 0;
        if (m_didCreateTemporaryPostDataFile) {
            m_didCreateTemporaryPostDataFile = false;
            removeTemporaryUploadFile();
            removeTemporaryCompressedUploadFile();
        }
        ns::Dictionary kept;
        if (m_requestHeaders) {
            for (const auto& [name, value] : *m_requestHeaders) {
                if (ns::HTTPHeaderFields::namesEqual(name, "User-Agent") ||
                    ns::HTTPHeaderFields::namesEqual(name, "Accept"))
                    kept.set(name, value);
            }
        }
        m_requestHeaders = kept;
        m_haveBuiltRequestHeaders = false;
    } else {
        // Method, body and headers stay; cookies this response set go along.
        applyCookieHeader();
    }
    // A "Location" that is no URL leaves none: the next leg then fails as a bad URL.
    auto resolved = ns::URL::URLWithString(*location, *m_url);
    m_redirectURL = resolved ? std::optional<ns::URL>(resolved->absoluteURL()) : std::nullopt;
    m_needsRedirect = true;
    m_requestCookies.clear();
    if (m_redirectURL && m_url && !sameOrigin(*m_url, *m_redirectURL))
        forgetOriginCredentials();
    return true;
}

void WRHTTPRequest::forgetOriginCredentials()
{
    std::lock_guard guard(m_lock);
    // Another server must not see what the first one was given: its login (a Basic header set
    // before any challenge, the credentials the caller or a dialog supplied, those applied to
    // a challenge) and its cookies. The next leg builds its headers again, the cookie header
    // from the store's cookies for the new URL alone. The proxy is the same, and so are its
    // credentials.
    if (m_requestHeaders) {
        std::vector<std::string> dropped;
        for (const auto& [name, value] : *m_requestHeaders) {
            if (ns::HTTPHeaderFields::namesEqual(name, "Authorization") ||
                ns::HTTPHeaderFields::namesEqual(name, "Cookie"))
                dropped.push_back(name);
        }
        for (const auto& name : dropped)
            m_requestHeaders->remove(name);
    }
    m_haveBuiltRequestHeaders = false;
    m_username.reset();
    m_password.reset();
    m_domain.reset();
    m_requestCredentials.reset();
    m_authenticationScheme.reset();
    m_authenticationRealm.reset();
    m_requestAuthentication.reset();
    m_authenticationRetryCount = 0;
}

bool WRHTTPRequest::willAskDelegateToConfirmRedirect()
{
    std::optional<ns::URL> target;
    {
        std::lock_guard guard(m_lock);
        auto delegate = this->delegate();
        auto queue = this->queue();
        bool asks = (delegate && m_willRedirectSelector.isAnsweredBy(*delegate)) ||
                    (queue && queue->respondsTo(Method::WillRedirectToURL));
        // A HEAD request made for another tells nobody of itself, this question included:
        // asked, it would wait for an answer that never comes, and its main request with it.
        if (!asks || !m_redirectURL || m_mainRequest.lock())
            return false;
        target = std::exchange(m_redirectURL, std::nullopt);
        m_awaiting = Awaiting::Redirect;
    }
    requestWillRedirectToURL(*target);
    return true;
}

// MARK: The body

void WRHTTPRequest::handleBytesAvailable()
{
    auto keepAlive = self();
    std::unique_lock guard(m_lock);
    if (m_complete || m_cancelled)
        return;
    if (!m_responseHeaders)
        readResponseHeaders();
    // A body that keeps coming is read a share at a time: what is left when the turn is over
    // waits for the stream's next event, so that the request thread's other work (the other
    // requests, the status timers) goes on meanwhile. Between reads the lock goes to whoever
    // waits for it first (a notice on the main thread, an accessor): they wait for one read.
    const auto turnEnds = std::chrono::steady_clock::now() + kReadTurn;
    auto moreToRead = [this] {
        return !m_complete && !m_cancelled && m_readStream && m_readStream->hasBytesAvailable();
    };
    while (moreToRead()) {
        if (!readAvailableBytes(guard) || isBandwidthThrottled() ||
            std::chrono::steady_clock::now() >= turnEnds)
            break;
        // Only a read that goes on hands the lock over: the last one (the body's end, most
        // small replies) lets go of it on return without waiting for anyone.
        if (!moreToRead())
            break;
        guard.unlock();
        m_lock.yieldToWaiters();
        guard.lock();
    }
}

bool WRHTTPRequest::inflateBodyAtEnd()
{
    auto keepAlive = self();
    std::unique_lock guard(m_lock);
    // While the body inflates, its end is handled once the inflation hands its result back.
    if (m_complete || m_cancelled || m_bodyInflation)
        return false;
    if (!m_responseHeaders)
        readResponseHeaders();
    if (m_complete || m_bodyInflatedAtEnd || !isResponseCompressed() ||
        !m_shouldWaitToInflateCompressedResponses || m_needsRedirect ||
        m_authenticationNeeded != 0 || m_didUseCachedResponse)
        return true;
    const bool toMemory = m_downloadDestinationPath.empty();
    if (toMemory ? !m_rawResponseData : m_temporaryFileDownloadPath.empty())
        return true;
    // The body is inflated once before the request reports, on a thread of its own and without
    // the request's lock: however large it is, the accessors answer meanwhile and the other
    // requests of the request thread go on. The compressed body (or its file) is taken out of
    // the request for that time, so that a cancel cannot change it under the inflater; a cancel
    // marks the ticket and drops it: the late result is ignored, and a file it wrote removed.
    std::optional<ns::Data> body;
    std::string source;
    const std::string destination = m_downloadDestinationPath;
    if (toMemory) {
        body = std::move(*m_rawResponseData);
        m_rawResponseData.reset();
    } else {
        if (m_fileDownloadOutputStream) {
            m_fileDownloadOutputStream->close();
            m_fileDownloadOutputStream.reset();
        }
        source = m_temporaryFileDownloadPath;
    }
    auto ticket = std::make_shared<bool>(false);
    m_bodyInflation = ticket;
    std::weak_ptr<WRHTTPRequest> weak = keepAlive;
    auto home = ns::RunLoop::current();
    ns::RunLoop::Modes modes{m_runLoopMode};
    const uint64_t limit = m_maxInflatedResponseLength;
    ns::Thread::detachNewThread(
        [weak, ticket, home, modes, limit, body = std::move(body), source, destination]() mutable {
            std::optional<ns::Error> error;
            std::optional<ns::Data> inflated;
            if (body) {
                inflated = inflatedBody(*body, limit, &error);
            } else {
                if (!WRDataDecompressor::uncompressDataFromFile(source, destination, &error,
                                                                limit) &&
                    !error)
                    error = WRDataDecompressor::inflateErrorWithCode(Z_DATA_ERROR);
                // What a body that did not inflate left at the destination is no body.
                if (error)
                    removeFileAtPath(destination, nullptr);
            }
            home->perform(
                [weak, ticket, destination, body = std::move(body), inflated = std::move(inflated),
                 error = std::move(error)]() mutable {
                    auto request = weak.lock();
                    if (!request)
                        return;
                    {
                        std::lock_guard guard(request->m_lock);
                        if (request->m_bodyInflation != ticket) {
                            // A cancelled download leaves nothing at its destination.
                            if (*ticket && !body)
                                removeFileAtPath(destination, nullptr);
                            return;
                        }
                        request->m_bodyInflation.reset();
                        if (body)
                            request->m_rawResponseData = std::move(body);
                        request->m_inflatedResponseData = std::move(inflated);
                        request->m_inflationError = std::move(error);
                        request->m_bodyInflatedAtEnd = true;
                    }
                    request->handleNetworkEvent(ns::kStreamEventEndEncountered);
                },
                modes);
        },
        "WRHTTPRequest inflate");
    return false;
}

bool WRHTTPRequest::readAvailableBytes(std::unique_lock<WRRequestLock>& guard)
{
    size_t readSize = kSmallReadSize;
    if (m_contentLength > kLargeReadSize)
        readSize = kLargeReadSize;
    else if (m_contentLength > kMediumReadSize)
        readSize = kMediumReadSize;
    if (isBandwidthThrottled()) {
        auto& state = sharedNetworkState();
        std::lock_guard bandwidth(state.bandwidthLock);
        if (state.maxBandwidthPerSecond != 0) {
            // A quarter of what is left of this second's allowance, so that several reads
            // share it.
            int64_t left = static_cast<int64_t>(state.maxBandwidthPerSecond) -
                           static_cast<int64_t>(state.bandwidthUsedInLastSecond);
            if (left < 0)
                readSize = 1;
            else
                readSize = std::min(static_cast<size_t>(left / 4), readSize);
        }
        readSize = std::max<size_t>(readSize, 1);
    }

    const bool inflating = isResponseCompressed() && !m_shouldWaitToInflateCompressedResponses;
    if (inflating) {
        const size_t ratio = std::clamp<size_t>(m_lastInflationRatio, 1, kMaxInflationRatio);
        readSize = std::min(readSize, std::max<size_t>(kInflatedPieceSize / ratio, 1));
    }
    auto delegate = this->delegate();
    const bool handsDataOver =
        (delegate && m_didReceiveDataSelector.isAnsweredBy(*delegate)) || dataReceivedBlock();

    const bool dropsBody = m_needsRedirect && m_shouldRedirect && m_allowResumeForFileDownloads;
    // A plain body kept in memory is read straight into place, without a copy on the way.
    if (!inflating && !handsDataOver && !dropsBody && m_downloadDestinationPath.empty())
        return readIntoResponseData(guard, readSize);

    // One buffer for every read of the thread: no allocation, nor clearing, for each read.
    thread_local std::vector<uint8_t> readBuffer;
    if (readBuffer.size() < readSize)
        readBuffer.resize(kLargeReadSize);
    uint8_t* buffer = readBuffer.data();
    int64_t count = m_readStream->read(buffer, readSize);
    if (count < 0) {
        handleStreamError();
        return false;
    }
    if (count == 0)
        return false;
    const size_t length = static_cast<size_t>(count);

    std::optional<ns::Data> inflated;
    if (inflating) {
        // Inflated without the request's lock (a chunk may inflate to many megabytes); the
        // inflater is taken out of the request meanwhile, as only this thread uses it.
        auto decompressor = std::move(m_dataDecompressor);
        if (!decompressor) {
            decompressor = WRDataDecompressor::decompressor();
            decompressor->setMaxOutputLength(m_maxInflatedResponseLength);
        }
        guard.unlock();
        std::optional<ns::Error> error;
        inflated = decompressor->uncompressBytes(buffer, length, &error);
        guard.lock();
        if (m_complete || m_cancelled)
            return false;
        m_dataDecompressor = std::move(decompressor);
        if (inflated)
            m_lastInflationRatio = (inflated->length() + length - 1) / length;
        if (error) {
            cancelLoad();
            failWithError(shareError(std::move(*error)));
            return false;
        }
        if (!inflated)
            inflated = ns::Data();
    }
    countBytesRead(length);
    if (dropsBody)
        return true;

    if (handsDataOver) {
        passOnReceivedData(inflating ? std::move(*inflated) : ns::Data(buffer, length));
    } else if (!m_downloadDestinationPath.empty()) {
        if (!m_fileDownloadOutputStream)
            openDownloadStreams();
        bool written = writeAll(*m_fileDownloadOutputStream, buffer, length);
        if (written && inflating)
            written = writeAll(*m_inflatedFileDownloadOutputStream, inflated->bytes(),
                               inflated->length());
        // A disk that takes no more bytes must not pass for a finished download.
        if (!written) {
            const std::string& path =
                inflating ? m_temporaryUncompressedDataDownloadPath : m_temporaryFileDownloadPath;
            cancelLoad();
            failWithError(makeError(WRFileManagementError,
                                    ns::format("Failed to write to file at path '%@'", path)));
            return false;
        }
    } else {
        if (!reserveResponseData(guard, inflated->length()))
            return false;
        auto& bytes = m_rawResponseData->vector();
        bytes.insert(bytes.end(), inflated->bytes(), inflated->bytes() + inflated->length());
    }
    return true;
}

bool WRHTTPRequest::reserveResponseData(std::unique_lock<WRRequestLock>& guard, size_t more)
{
    if (!m_rawResponseData)
        m_rawResponseData = ns::Data();
    auto& bytes = m_rawResponseData->vector();
    // No more comes than the announced length: a last read asks for more than is left.
    if (m_contentLength > bytes.size())
        more = std::min<uint64_t>(more, m_contentLength - bytes.size());
    if (bytes.capacity() - bytes.size() >= more)
        return true;
    // Room for the announced body at once, so that it is not moved as it grows; a length no
    // body has (a server's lie) gets no more than kMaxReservation. Else twice the room.
    const uint64_t announced = std::min<uint64_t>(m_contentLength, kMaxReservation);
    const size_t wanted = std::max({bytes.size() + more, bytes.capacity() * 2,
                                    bytes.empty() ? static_cast<size_t>(announced) : 0});
    // Room for nothing yet is only an address range, made at once.
    if (bytes.empty() || wanted < kLockedGrowth) {
        bytes.reserve(wanted);
        preferHugePages(bytes);
        return true;
    }
    // Moving a large body into a larger buffer takes a while: it is done without the lock, the
    // body taken out of the request meanwhile. Nothing but this thread adds to the body; a body
    // set by a caller meanwhile (or the request's end) wins over the one taken.
    // A cancel waits for the request thread: the move gives way to it, a piece at a time.
    std::vector<uint8_t> body = std::exchange(bytes, {});
    guard.unlock();
    std::vector<uint8_t> grown;
    grown.reserve(wanted);
    preferHugePages(grown);
    for (size_t moved = 0; moved < body.size() && !m_cancelRequested;) {
        const size_t piece = std::min(kGrowthPiece, body.size() - moved);
        grown.insert(grown.end(), body.begin() + moved, body.begin() + moved + piece);
        moved += piece;
    }
    guard.lock();
    const bool whole = grown.size() == body.size();
    if (m_complete || m_cancelled || !m_rawResponseData || !m_rawResponseData->empty())
        return false;
    m_rawResponseData->vector() = whole ? std::move(grown) : std::move(body);
    return whole;
}

bool WRHTTPRequest::readIntoResponseData(std::unique_lock<WRRequestLock>& guard, size_t readSize)
{
    if (!reserveResponseData(guard, readSize))
        return false;
    int64_t count = m_readStream->readAppendingTo(*m_rawResponseData, readSize);
    if (count < 0) {
        handleStreamError();
        return false;
    }
    if (count == 0)
        return false;
    countBytesRead(static_cast<size_t>(count));
    return true;
}

void WRHTTPRequest::countBytesRead(size_t length)
{
    m_totalBytesRead += length;
    m_lastActivityTime = ns::Date::now();
    incrementBandwidthUsedInLastSecond(length);
}

void WRHTTPRequest::openDownloadStreams()
{
    std::lock_guard guard(m_lock);
    const bool pathWasSet = !m_temporaryFileDownloadPath.empty();
    if (!pathWasSet)
        m_temporaryFileDownloadPath = wrhttp::temporaryFilePath();
    bool appends = false;
    // A resumed download goes on where the file ends only when the server sends the rest.
    if (pathWasSet && m_allowResumeForFileDownloads && m_requestHeaders &&
        m_requestHeaders->contains("Range")) {
        if (responseHeader("Content-Range")) {
            appends = true;
        } else {
            incrementDownloadSizeBy(-static_cast<int64_t>(m_partialDownloadSize));
            m_partialDownloadSize = 0;
        }
    }
    m_fileDownloadOutputStream =
        ns::OutputStream::outputStreamToFileAtPath(m_temporaryFileDownloadPath, appends);
    m_fileDownloadOutputStream->open();
    if (isResponseCompressed() && !m_shouldWaitToInflateCompressedResponses) {
        if (m_temporaryUncompressedDataDownloadPath.empty())
            m_temporaryUncompressedDataDownloadPath = wrhttp::temporaryFilePath();
        m_inflatedFileDownloadOutputStream = ns::OutputStream::outputStreamToFileAtPath(
            m_temporaryUncompressedDataDownloadPath, appends);
        m_inflatedFileDownloadOutputStream->open();
    }
}

bool WRHTTPRequest::writeAll(ns::OutputStream& stream, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        int64_t written = stream.write(bytes, length);
        if (written <= 0)
            return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// MARK: The end of the response

void WRHTTPRequest::handleStreamComplete()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    setStatusTimer(nullptr);
    m_downloadComplete = true;
    if (!m_responseHeaders)
        readResponseHeaders();

    std::shared_ptr<const ns::Error> failure;
    {
        std::lock_guard progress(sharedNetworkState().progressLock);
        m_lastBytesSent = m_totalBytesSent;
        if (m_readStream)
            m_totalBytesSent = static_cast<uint64_t>(
                m_readStream->propertyForKey(cf::kStreamPropertyHTTPRequestBytesWrittenCount)
                    .integerValue());
        m_complete = true;
        if (m_contentLength == 0)
            m_contentLength = m_totalBytesRead;
        updateProgressIndicators();
        // The body stream belongs to the read stream's transfer, which closes it on the network
        // thread; closing it here too raced with that close.
        m_postBodyReadStream.reset();
        // A gzip body inflated on arrival whose stream stopped short is a broken body, however
        // whole the response was; so is one kept compressed that did not inflate.
        if (m_dataDecompressor && !m_dataDecompressor->streamEnded() && !m_needsRedirect)
            failure = shareError(WRDataDecompressor::inflateErrorWithCode(Z_BUF_ERROR));
        if (m_bodyInflatedAtEnd && m_inflationError && !failure)
            failure = shareError(ns::Error(*m_inflationError));
        m_dataDecompressor.reset();

        // The body file stays for the next leg of a redirect (a 307 sends it again) or of a
        // challenge; the request's end removes it (markAsFinished).

        if (!m_temporaryFileDownloadPath.empty()) {
            for (auto* stream :
                 {&m_fileDownloadOutputStream, &m_inflatedFileDownloadOutputStream}) {
                if (*stream) {
                    (*stream)->close();
                    stream->reset();
                }
            }
            if (failure) {
                removeTemporaryDownloadFile();
                removeTemporaryUncompressedDownloadFile();
            } else if (!(m_shouldRedirect && m_needsRedirect && m_allowResumeForFileDownloads)) {
                if (auto fileError = moveDownloadIntoPlace())
                    failure = shareError(std::move(*fileError));
            }
        }
        // A broken body is not worth keeping.
        if (auto cache = m_downloadCache.lock(); cache && !m_didUseCachedResponse && !failure)
            cache->storeResponseForRequest(*this, m_secondsToCache);
    }

    // Let go of the connection: idle from now, until its time is up.
    {
        auto& state = sharedNetworkState();
        std::lock_guard connections(state.connectionsLock);
        if (!m_connectionCanBeReused)
            unscheduleReadStream();
        if (m_connectionInfo) {
            // A challenge to the NTLM credentials this attempt carried is a leg of a handshake
            // under way: the connection stays this request's, neither idle nor due, for the next
            // leg, which must go out on it. The request's end (or failure) lets go of it.
            if (m_authenticationNeeded == 0 || !carriesNTLMCredentials()) {
                m_connectionInfo->request.reset();
                m_connectionInfo->expires =
                    ns::Date::now().addingTimeInterval(m_persistentConnectionTimeoutSeconds);
            }
            // The server closes a connection it did not allow to be kept: no later request may
            // count on it (nor a later leg of this one).
            if (!m_connectionCanBeReused)
                std::erase(state.connectionPool, m_connectionInfo);
        }
    }

    if (m_authenticationNeeded == 0)
        destroyReadStream();
    if (!m_needsRedirect && m_authenticationNeeded == 0 && !m_didUseCachedResponse) {
        if (failure)
            failWithError(failure);
        else
            requestFinished();
        markAsFinished();
    }
}

std::optional<ns::Error> WRHTTPRequest::moveDownloadIntoPlace()
{
    std::lock_guard guard(m_lock);
    auto& files = ns::FileManager::defaultManager();
    std::optional<ns::Error> fileError;
    auto moveFailure = [&](const std::string& from, std::optional<ns::Error> underlying) {
        return *makeError(
            WRFileManagementError,
            ns::format("Failed to move file from '%@' to '%@'", from, m_downloadDestinationPath),
            std::move(underlying));
    };
    if (isResponseCompressed() && m_shouldWaitToInflateCompressedResponses) {
        // Inflated into place already, before the end was handled (inflateBodyAtEnd).
        if (!m_bodyInflatedAtEnd &&
            !WRDataDecompressor::uncompressDataFromFile(m_temporaryFileDownloadPath,
                                                        m_downloadDestinationPath, &fileError,
                                                        m_maxInflatedResponseLength) &&
            !fileError)
            fileError = WRDataDecompressor::inflateErrorWithCode(Z_DATA_ERROR);
        if (m_bodyInflatedAtEnd)
            fileError = m_inflationError;
        // Whatever a body that failed to inflate left at the destination is no body.
        if (fileError)
            removeFileAtPath(m_downloadDestinationPath, nullptr);
        removeTemporaryDownloadFile();
    } else if (isResponseCompressed()) {
        // The inflated file is moved without removing what is at the destination first: a
        // destination that exists fails the move, and the request, with code 8.
        std::optional<ns::Error> moveError;
        if (!files.moveItemAtPath(m_temporaryUncompressedDataDownloadPath,
                                  m_downloadDestinationPath, &moveError)) {
            fileError = moveFailure(m_temporaryUncompressedDataDownloadPath, moveError);
            removeFileAtPath(m_temporaryUncompressedDataDownloadPath, nullptr);
        }
        m_temporaryUncompressedDataDownloadPath.clear();
        removeTemporaryDownloadFile();
    } else if (removeFileAtPath(m_downloadDestinationPath, &fileError)) {
        std::optional<ns::Error> moveError;
        if (files.moveItemAtPath(m_temporaryFileDownloadPath, m_downloadDestinationPath,
                                 &moveError))
            m_temporaryFileDownloadPath.clear();
        else
            fileError = moveFailure(m_temporaryFileDownloadPath, moveError);
    }
    return fileError;
}

// MARK: Stream errors

void WRHTTPRequest::handleStreamError()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    std::optional<ns::Error> underlying = m_readStream ? m_readStream->streamError() : std::nullopt;
    if (m_error) {
        cancelLoad();
        checkRequestStatus();
        return;
    }
    // Only an attempt that went out on a kept connection the server had closed, and got no
    // byte of reply, may go again: the server cannot have acted on it. On a fresh connection
    // the same failure may come after the server took the request (a post would arrive twice).
    if (underlying && isClosedConnectionError(*underlying) && m_readStream &&
        m_readStream->propertyForKey(cf::kStreamPropertyConnectionWasReused).boolValue() &&
        !m_readStream->propertyForKey(cf::kStreamPropertyReplyBytesReceived).boolValue() &&
        retryUsingNewConnection())
        return;
    std::string reason = kConnectionFailureDescription;
    if (underlying && isSecureTransportError(*underlying))
        reason = ns::format("%@: SSL problem (Possible causes may include a bad/expired/"
                            "self-signed certificate, clock set to wrong date)",
                            reason);
    cancelLoad();
    failWithError(makeError(WRConnectionFailureErrorType, reason, underlying));
    checkRequestStatus();
}

// MARK: Answers from the download cache

void WRHTTPRequest::applyConditionalHeaders(WRCacheDelegate& cache)
{
    std::lock_guard guard(m_lock);
    auto stored = cache.cachedResponseHeadersForURL(*m_url);
    if (!stored)
        return;
    if (auto etag = wrhttp::headerValue(*stored, "Etag"))
        addRequestHeader("If-None-Match", *etag);
    if (auto modified = wrhttp::headerValue(*stored, "Last-Modified"))
        addRequestHeader("If-Modified-Since", *modified);
}

void WRHTTPRequest::useDataFromCache()
{
    auto keepAlive = self();
    std::lock_guard guard(m_lock);
    auto cache = m_downloadCache.lock();
    if (!cache || !m_url)
        return;
    // The body on the network is not read, so its connection cannot serve another request: the
    // record is given up rather than left busy for ever.
    if (m_readStream) {
        auto& state = sharedNetworkState();
        std::lock_guard connections(state.connectionsLock);
        m_connectionCanBeReused = false;
        if (m_connectionInfo) {
            m_connectionInfo->request.reset();
            std::erase(state.connectionPool, m_connectionInfo);
        }
        destroyReadStream();
    }
    setStatusTimer(nullptr);

    auto main = m_mainRequest.lock();
    WRHTTPRequest& target = main ? *main : *this;
    auto headers = cache->cachedResponseHeadersForURL(*m_url);
    auto dataPath = cache->pathToCachedResponseDataForURL(*m_url);
    if (headers && dataPath) {
        int32_t status = (*headers)["X-WRHTTPRequest-Response-Status-Code"].intValue();
        m_responseStatusCode = status;
        m_didUseCachedResponse = true;
        {
            std::lock_guard targetGuard(target.m_lock);
            target.m_responseStatusCode = status;
            target.m_responseHeaders = *headers;
            if (!target.m_downloadDestinationPath.empty())
                target.m_downloadDestinationPath = *dataPath;
            else
                target.m_rawResponseData = cache->cachedResponseDataForURL(*m_url);
            target.m_inflatedResponseData.reset();
            target.m_inflationError.reset();
            target.m_bodyInflatedAtEnd = false;
            uint64_t length = static_cast<uint64_t>(
                parseContentLength(target.responseHeader("Content-Length").value_or(""))
                    .value_or(0));
            target.m_contentLength = length;
            target.m_totalBytesRead = length;
            target.parseStringEncodingFromHeaders();
            target.m_responseCookies = ns::HTTPCookie::cookiesWithResponseHeaderFields(
                ns::HTTPHeaderFields::fromDictionary(*headers), *m_url);
        }
        m_responseHeaders = *headers;
        if (willRedirect()) {
            if (!willAskDelegateToConfirmRedirect())
                performRedirect();
            return;
        }
    }
    {
        std::lock_guard targetGuard(target.m_lock);
        target.m_complete = true;
        target.m_downloadComplete = true;
        if (target.m_redirectCount == 0)
            target.m_originalURL = target.m_url;
    }
    m_complete = true;
    target.updateProgressIndicators();
    target.requestFinished();
    target.markAsFinished();
    if (main)
        markAsFinished();
}
