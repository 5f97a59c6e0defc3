#include "foundation/CurlEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

#include "foundation/Date.h"
#include "foundation/FileDescriptorSource.h"
#include "foundation/NoDestructor.h"
#include "foundation/RunLoop.h"
#include "foundation/Thread.h"

namespace ns {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Finished easy handles kept for the next transfers (a reset handle keeps nothing of its
// request, and making one costs allocations).
constexpr size_t kMaxPooledHandles = 16;

std::atomic<std::thread::id> g_networkThreadId{};
// How many transfers run, for other threads that wait for the network to fall quiet.
std::atomic<size_t> g_runningTransfers{0};
std::atomic<bool> g_networkAvailable{true};

std::string_view withoutLineEnd(const char* buffer, size_t length)
{
    std::string_view line(buffer, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 200 OK" (or "HTTP/2 200"): the version and the code; false for another line.
bool parseStatusLine(std::string_view line, CurlResponseHead& head)
{
    if (!line.starts_with("HTTP/"))
        return false;
    size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return false;
    head.httpVersion = std::string(line.substr(0, space));
    std::string_view rest = line.substr(space + 1);
    int code = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9')
        code = code * 10 + (rest[digits++] - '0');
    if (digits != 3)
        return false;
    head.statusCode = code;
    head.statusLine = std::string(line);
    return true;
}

} // namespace

namespace detail {

struct CurlThreadState {
    CURLM* multi = nullptr;
    std::shared_ptr<RunLoop> loop;
    // The modes the sockets and the timer are watched in.
    std::vector<std::string> modes;
    // Whether the transfers still running when the thread ends are told so (not at process
    // exit, on the network thread).
    bool endsTransfersAtExit = false;
    int timerFd = -1;
    std::shared_ptr<FileDescriptorSource> timerSource;
    struct Watched {
        std::shared_ptr<FileDescriptorSource> source;
        // Whether curl watches the socket now.
        bool wanted;
    };
    std::unordered_map<curl_socket_t, Watched> sockets;
    std::unordered_map<CURL*, std::shared_ptr<CurlTransfer>> running;
    std::vector<CURL*> pool;
    std::optional<SteadyClock::time_point> curlDeadline;
    // What the timerfd is set to.
    std::optional<SteadyClock::time_point> armed;
    // Set while a transfer is added: curl asks for a timer at once, and the transfer is started
    // right after instead.
    bool startingTransfer = false;
    // Above 0 while curl runs (its callbacks call the transfers' hooks).
    int curlDepth = 0;
    // Transfers whose hooks ran during the current round, to be flushed after it.
    std::vector<std::shared_ptr<CurlTransfer>> touched;

    static void touch(CurlTransfer* transfer)
    {
        if (transfer->m_touched || !transfer->m_state)
            return;
        transfer->m_touched = true;
        transfer->m_state->touched.push_back(transfer->shared_from_this());
    }

    /// Sets up the multi handle and the timer, watched by the calling thread's loop in `modes`.
    explicit CurlThreadState(std::vector<std::string> watchedModes)
        : loop(RunLoop::current()), modes(std::move(watchedModes))
    {
        multi = curl_multi_init();
        timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (!multi || timerFd < 0) {
            std::fprintf(stderr, "CurlEngine: cannot make the multi handle or its timer\n");
            std::abort();
        }
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlThreadState::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlThreadState::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        timerSource = FileDescriptorSource::make(timerFd, FileDescriptorSource::kReadable,
                                                 [this](int, unsigned) { timerFired(); });
        watch(timerSource);
    }

    // The thread's end. A thread of its own tells its transfers that they ended (so that they
    // give back what they hold); at process exit, on the network thread, every transfer ends
    // here without a word to its owner.
    ~CurlThreadState()
    {
        while (endsTransfersAtExit && !running.empty()) {
            CURL* easy = running.begin()->first;
            if (auto transfer = detach(easy))
                finish(transfer, easy, CURLE_ABORTED_BY_CALLBACK,
                       "The thread that ran the exchange has ended");
        }
        for (auto& [easy, transfer] : running) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            transfer->m_easy = nullptr;
            transfer->m_state = nullptr;
        }
        g_runningTransfers.fetch_sub(running.size(), std::memory_order_acq_rel);
        running.clear();
        for (CURL* easy : pool)
            curl_easy_cleanup(easy);
        pool.clear();
        for (auto& [socket, watched] : sockets)
            watched.source->invalidate();
        sockets.clear();
        curl_multi_cleanup(multi);
        timerSource->invalidate();
        ::close(timerFd);
    }

    CurlThreadState(const CurlThreadState&) = delete;
    CurlThreadState& operator=(const CurlThreadState&) = delete;

    void watch(const std::shared_ptr<FileDescriptorSource>& source)
    {
        for (const auto& mode : modes)
            loop->addSource(source, mode);
    }

    /// Watches the sockets and the timer in `added` too, and again in every mode: a loop reset
    /// (between tests) drops its sources without a word.
    void watchInModes(const std::vector<std::string>& added)
    {
        for (const auto& mode : added) {
            if (std::find(modes.begin(), modes.end(), mode) == modes.end())
                modes.push_back(mode);
        }
        watch(timerSource);
        for (auto& [socket, watched] : sockets)
            watch(watched.source);
    }

    void flushTouched()
    {
        std::vector<std::shared_ptr<CurlTransfer>> round;
        round.swap(touched);
        for (auto& transfer : round) {
            transfer->m_touched = false;
            transfer->flush();
        }
    }

    CURL* acquireHandle()
    {
        if (pool.empty())
            return curl_easy_init();
        CURL* easy = pool.back();
        pool.pop_back();
        return easy;
    }

    void releaseHandle(CURL* easy)
    {
        // A share (a connection cache of its own) is no part of the next request.
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        if (pool.size() < kMaxPooledHandles) {
            curl_easy_reset(easy);
            pool.push_back(easy);
        } else {
            curl_easy_cleanup(easy);
        }
    }

    void rearm()
    {
        std::optional<SteadyClock::time_point> next = curlDeadline;
        for (const auto& [easy, transfer] : running) {
            if (transfer->m_idleTimeout <= 0)
                continue;
            auto deadline = transfer->m_lastActivity +
                            std::chrono::duration_cast<SteadyClock::duration>(
                                std::chrono::duration<double>(transfer->m_idleTimeout));
            if (!next || deadline < *next)
                next = deadline;
        }
        // curl asks again after every step, and activity moves the idle deadlines on; the timer
        // is set only when the next deadline comes sooner than the one it holds. A timer left
        // set for a deadline that went away or moved later fires once for nothing and is then
        // set right.
        if (armed && *armed > SteadyClock::now() && (!next || *next >= *armed))
            return;
        // Nothing set and nothing to set (a kept connection between requests).
        if (!armed && !next)
            return;
        armed = next;
        itimerspec setting{};
        if (next) {
            // An absolute time on CLOCK_MONOTONIC, which the steady clock reads; zero would
            // disarm, so a deadline already passed becomes "1 ns".
            auto since = next->time_since_epoch();
            auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
            auto nanoseconds =
                std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
            setting.it_value.tv_sec = static_cast<time_t>(seconds.count());
            setting.it_value.tv_nsec = static_cast<long>(nanoseconds.count());
            if (setting.it_value.tv_sec == 0 && setting.it_value.tv_nsec == 0)
                setting.it_value.tv_nsec = 1;
        }
        ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &setting, nullptr);
    }

    void socketAction(curl_socket_t socket, int mask)
    {
        int stillRunning = 0;
        ++curlDepth;
        curl_multi_socket_action(multi, socket, mask, &stillRunning);
        --curlDepth;
        processCompletions();
        flushTouched();
        rearm();
    }

    // Takes a transfer out of curl; its easy handle stays with it until finish() returns.
    std::shared_ptr<CurlTransfer> detach(CURL* easy)
    {
        auto found = running.find(easy);
        if (found == running.end())
            return nullptr;
        auto transfer = std::move(found->second);
        running.erase(found);
        g_runningTransfers.fetch_sub(1, std::memory_order_acq_rel);
        curl_multi_remove_handle(multi, easy);
        return transfer;
    }

    void finish(const std::shared_ptr<CurlTransfer>& transfer, CURL* easy, CURLcode result,
                std::string message)
    {
        transfer->didComplete(result, message);
        transfer->flush();
        // didComplete() may have started the transfer again on the same handle.
        if (!running.contains(easy)) {
            if (transfer->m_easy == easy) {
                transfer->m_easy = nullptr;
                transfer->m_state = nullptr;
            }
            releaseHandle(easy);
        }
    }

    void processCompletions()
    {
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            auto transfer = detach(easy);
            if (!transfer)
                continue;
            std::string text = transfer->m_errorBuffer[0] ? std::string(transfer->m_errorBuffer)
                                                          : std::string(curl_easy_strerror(result));
            finish(transfer, easy, result, std::move(text));
        }
    }

    void checkIdleTimeouts()
    {
        auto now = SteadyClock::now();
        std::vector<CURL*> expired;
        for (const auto& [easy, transfer] : running) {
            if (transfer->m_idleTimeout > 0 &&
                std::chrono::duration<double>(now - transfer->m_lastActivity).count() >=
                    transfer->m_idleTimeout)
                expired.push_back(easy);
        }
        for (CURL* easy : expired) {
            auto transfer = detach(easy);
            if (!transfer)
                continue;
            char text[96];
            std::snprintf(text, sizeof text, "No data was sent or received for %g seconds",
                          transfer->m_idleTimeout);
            finish(transfer, easy, CURLE_OPERATION_TIMEDOUT, text);
        }
    }

    void timerFired()
    {
        uint64_t expirations = 0;
        [[maybe_unused]] ssize_t got = ::read(timerFd, &expirations, sizeof expirations);
        armed.reset(); // a fired timer is no longer set
        if (curlDeadline && *curlDeadline <= SteadyClock::now()) {
            curlDeadline.reset();
            socketAction(CURL_SOCKET_TIMEOUT, 0);
        }
        checkIdleTimeouts();
        rearm();
    }

    // curl stops watching a kept connection's socket after each transfer and watches it again
    // for the next one. Its source stays: dropped, it would be made and added again for every
    // request. A socket curl does not want is switched off the first time it turns ready (an
    // idle connection the server closes), and a closed one's number simply waits for reuse.
    static int onSocket(CURL*, curl_socket_t socket, int what, void* userp, void*)
    {
        auto* state = static_cast<CurlThreadState*>(userp);
        auto found = state->sockets.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (found != state->sockets.end())
                found->second.wanted = false;
            return 0;
        }
        unsigned events = FileDescriptorSource::kNone;
        if (what & CURL_POLL_IN)
            events |= FileDescriptorSource::kReadable;
        if (what & CURL_POLL_OUT)
            events |= FileDescriptorSource::kWritable;
        if (found != state->sockets.end()) {
            found->second.wanted = true;
            // Changing the events wakes the loop; a connection used again mostly keeps them.
            if (found->second.source->events() != events)
                found->second.source->setEvents(events);
            return 0;
        }
        auto source = FileDescriptorSource::make(socket, events, [state](int fd, unsigned ready) {
            auto watched = state->sockets.find(fd);
            if (watched == state->sockets.end() || !watched->second.wanted) {
                if (watched != state->sockets.end())
                    watched->second.source->setEvents(FileDescriptorSource::kNone);
                return;
            }
            int mask = 0;
            if (ready & FileDescriptorSource::kReadable)
                mask |= CURL_CSELECT_IN;
            if (ready & FileDescriptorSource::kWritable)
                mask |= CURL_CSELECT_OUT;
            if (ready & FileDescriptorSource::kError)
                mask |= CURL_CSELECT_ERR;
            state->socketAction(fd, mask);
        });
        state->watch(source);
        state->sockets.emplace(socket, Watched{std::move(source), true});
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* userp)
    {
        auto* state = static_cast<CurlThreadState*>(userp);
        if (timeoutMs < 0)
            state->curlDeadline.reset();
        else
            state->curlDeadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        if (!state->startingTransfer)
            state->rearm();
        return 0;
    }

    static size_t onHeader(char* buffer, size_t size, size_t count, void* userdata)
    {
        auto* transfer = static_cast<CurlTransfer*>(userdata);
        size_t length = size * count;
        transfer->m_lastActivity = SteadyClock::now();
        touch(transfer);
        std::string_view line = withoutLineEnd(buffer, length);
        CurlResponseHead head;
        if (parseStatusLine(line, head)) {
            transfer->m_head = std::move(head);
            transfer->m_inInformationalHead =
                transfer->m_head.statusCode >= 100 && transfer->m_head.statusCode < 200;
            transfer->m_headDone = false;
            return length;
        }
        // Trailers of a chunked body come after the head; they are not part of it.
        if (transfer->m_headDone || transfer->m_head.statusCode == 0)
            return length;
        if (line.empty()) {
            if (transfer->m_inInformationalHead) {
                transfer->m_inInformationalHead = false;
                return length;
            }
            transfer->m_headDone = true;
            transfer->didReceiveHead(transfer->m_head);
            return length;
        }
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0 && line.front() != ' ' &&
            line.front() != '\t')
            transfer->m_head.headerFields.add(trimmed(line.substr(0, colon)),
                                              trimmed(line.substr(colon + 1)));
        return length;
    }

    static size_t onWrite(char* buffer, size_t size, size_t count, void* userdata)
    {
        auto* transfer = static_cast<CurlTransfer*>(userdata);
        size_t length = size * count;
        transfer->m_lastActivity = SteadyClock::now();
        // curl keeps these bytes and hands them over again once resumed.
        if (transfer->shouldPauseReceiving())
            return CURL_WRITEFUNC_PAUSE;
        touch(transfer);
        transfer->didReceiveBody(buffer, length);
        return length;
    }

    static size_t onRead(char* buffer, size_t size, size_t count, void* userdata)
    {
        auto* transfer = static_cast<CurlTransfer*>(userdata);
        transfer->m_lastActivity = SteadyClock::now();
        return transfer->readBody(buffer, size * count);
    }

    static int onProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t uploadTotal,
                          curl_off_t uploadNow)
    {
        auto* transfer = static_cast<CurlTransfer*>(userdata);
        if (uploadNow > 0 && uploadNow > transfer->m_lastUploadReport) {
            transfer->m_lastUploadReport = uploadNow;
            transfer->m_lastActivity = SteadyClock::now();
            touch(transfer);
            transfer->didSendBody(uploadNow, uploadTotal > 0 ? uploadTotal : -1);
        }
        return 0;
    }

    /// Sets the options every transfer gets and starts it here.
    void start(const std::shared_ptr<CurlTransfer>& transfer);
};

} // namespace detail

namespace {

using detail::CurlThreadState;

// The state of a thread (not the network thread) that runs transfers of its own, made with its
// first one and ended with the thread.
thread_local std::unique_ptr<CurlThreadState> t_ownTransfers;

} // namespace

CurlEngine& CurlEngine::shared()
{
    static NoDestructor<CurlEngine> engine;
    return *engine;
}

CurlEngine::CurlEngine()
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "CurlEngine: libcurl cannot be initialised\n");
        std::abort();
    }
    m_thread = Thread::detachNewThread([this] { run(); }, "ns.network");
}

CurlEngine::~CurlEngine() = default;

std::shared_ptr<RunLoop> CurlEngine::runLoop() const
{
    return m_thread->runLoop();
}

size_t CurlEngine::runningTransferCount()
{
    return g_runningTransfers.load(std::memory_order_acquire);
}

void CurlEngine::setNetworkAvailable(bool available)
{
    g_networkAvailable.store(available, std::memory_order_release);
}

bool CurlEngine::isNetworkAvailable()
{
    return g_networkAvailable.load(std::memory_order_acquire);
}

bool CurlEngine::isNetworkThread() const
{
    return g_networkThreadId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool CurlEngine::isInsideCurl() const
{
    CurlThreadState* state = isNetworkThread() ? m_state.get() : t_ownTransfers.get();
    return state && state->curlDepth > 0;
}

void CurlEngine::perform(std::function<void()> task)
{
    if (isNetworkThread() && m_state && m_state->curlDepth == 0) {
        task();
        return;
    }
    m_thread->runLoop()->perform(std::move(task));
}

void CurlEngine::run()
{
    g_networkThreadId.store(std::this_thread::get_id(), std::memory_order_release);
    m_state = std::make_unique<CurlThreadState>(std::vector<std::string>{kDefaultRunLoopMode});
    CurlThreadState* raw = m_state.get();

    auto thread = Thread::current();
    while (!thread->isCancelled()) {
        if (raw->loop->runMode(kDefaultRunLoopMode, Date::distantFuture()) ==
            RunLoop::RunResult::Finished)
            break;
    }
    m_state.reset();
}

void CurlEngine::addTransfer(const std::shared_ptr<CurlTransfer>& transfer)
{
    if (m_state)
        m_state->start(transfer);
}

void CurlEngine::addTransferOnCurrentThread(const std::shared_ptr<CurlTransfer>& transfer,
                                            const std::vector<std::string>& modes)
{
    if (isNetworkThread()) {
        addTransfer(transfer);
        return;
    }
    if (!t_ownTransfers) {
        t_ownTransfers = std::make_unique<CurlThreadState>(modes);
        t_ownTransfers->endsTransfersAtExit = true;
    } else {
        t_ownTransfers->watchInModes(modes);
    }
    t_ownTransfers->start(transfer);
}

namespace detail {

void CurlThreadState::start(const std::shared_ptr<CurlTransfer>& transfer)
{
    CURL* easy = transfer->m_easy;
    if (easy && running.contains(easy))
        return;
    if (easy)
        curl_easy_reset(easy);
    else
        easy = acquireHandle();
    transfer->m_easy = easy;
    transfer->m_state = this;
    transfer->m_head = {};
    transfer->m_headDone = false;
    transfer->m_inInformationalHead = false;
    transfer->m_lastUploadReport = -1;
    transfer->m_errorBuffer[0] = '\0';
    transfer->m_lastActivity = SteadyClock::now();

    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlThreadState::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlThreadState::onWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlThreadState::onRead);
    curl_easy_setopt(easy, CURLOPT_READDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (transfer->wantsUploadProgress()) {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlThreadState::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    }
    bool configured = transfer->configure(easy);
    if (configured && !CurlEngine::isNetworkAvailable()) {
        finish(transfer, easy, CURLE_NO_CONNECTION_AVAILABLE,
               "The Internet connection appears to be offline");
        return;
    }
    startingTransfer = curlDepth == 0;
    bool added = configured && curl_multi_add_handle(multi, easy) == CURLM_OK;
    startingTransfer = false;
    if (!added) {
        finish(transfer, easy, CURLE_FAILED_INIT, "The request cannot be set up");
        return;
    }
    running.emplace(easy, transfer);
    g_runningTransfers.fetch_add(1, std::memory_order_acq_rel);
    if (curlDepth == 0) {
        // Starts the transfer now rather than on the timer curl has just asked for: a request
        // on a kept connection goes out without another turn of the loop.
        if (curlDeadline && *curlDeadline <= SteadyClock::now())
            curlDeadline.reset();
        socketAction(CURL_SOCKET_TIMEOUT, 0);
    } else {
        rearm();
    }
}

} // namespace detail

void CurlEngine::removeTransfer(const std::shared_ptr<CurlTransfer>& transfer)
{
    CurlThreadState* state = transfer->m_state;
    if (!state || !transfer->m_easy)
        return;
    CURL* easy = transfer->m_easy;
    if (!state->detach(easy))
        return;
    transfer->m_easy = nullptr;
    transfer->m_state = nullptr;
    state->releaseHandle(easy);
    state->rearm();
}

void CurlEngine::resumeReceiving(const std::shared_ptr<CurlTransfer>& transfer)
{
    CurlThreadState* state = transfer->m_state;
    if (!state || !transfer->m_easy || !state->running.contains(transfer->m_easy))
        return;
    // Resuming hands over the bytes curl held at once, through the write callback.
    ++state->curlDepth;
    curl_easy_pause(transfer->m_easy, CURLPAUSE_CONT);
    --state->curlDepth;
    state->processCompletions();
    state->flushTouched();
    state->rearm();
}

} // namespace ns
