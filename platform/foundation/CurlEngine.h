#pragma once

// The process's one HTTP engine: a libcurl multi handle driven from a network thread with its
// own run loop ("ns.network"; an HTTP library that runs its connections there may rename it). Each
// socket curl uses is watched by a FileDescriptorSource, and curl's time-outs (and the idle
// time-outs of the transfers) run on a timerfd, so they follow real time even while tests hold the
// clock service still. Connections stay open in the multi handle between transfers and are reused.
//
// A transfer may also run on the thread that waits for it (a synchronous request): that thread
// then has an engine state of its own (a multi handle, its sockets and timer watched by its own run
// loop), which saves the two hand-overs between threads of every exchange. Kept connections still
// go wherever the transfers' share handles take them.
//
// A CurlTransfer is one exchange; URL connections (and later the HTTP message streams) derive
// from it. Its hooks run on the network thread, inside curl's callbacks: they must not add or
// remove transfers there, only record what happened and hand it on. Platform-internal: the
// public URL-loading API is ns::URLConnection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "foundation/HTTPHeaderFields.h"

namespace ns {

class RunLoop;
class Thread;

namespace detail {
// The engine's work on one thread: the network thread's, or that of a thread that runs
// transfers of its own.
struct CurlThreadState;
} // namespace detail

/// The head of an HTTP response as read from the wire.
struct CurlResponseHead {
    int statusCode = 0;
    /// "HTTP/1.1"
    std::string httpVersion;
    /// The whole status line without its line end ("HTTP/1.1 200 OK").
    std::string statusLine;
    HTTPHeaderFields headerFields;
};

class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
public:
    virtual ~CurlTransfer() = default;

    /// Sets the request's options on a fresh (or reset) easy handle; false fails the transfer
    /// with CURLE_FAILED_INIT before it starts. The engine has already set its callbacks.
    virtual bool configure(CURL* easy) = 0;
    /// The head of the final response (informational 1xx heads are skipped).
    virtual void didReceiveHead(const CurlResponseHead& head) { (void)head; }
    /// Bytes of the body as they arrive.
    virtual void didReceiveBody(const char* bytes, size_t length)
    {
        (void)bytes;
        (void)length;
    }
    /// Fills `buffer` with body bytes to send (a streamed body): the count, 0 at the end, or
    /// CURL_READFUNC_ABORT on a failure.
    virtual size_t readBody(char* buffer, size_t length)
    {
        (void)buffer;
        (void)length;
        return 0;
    }
    /// Body bytes sent so far and the total to send (-1 when unknown); called when it grows.
    virtual void didSendBody(int64_t totalSent, int64_t totalExpected)
    {
        (void)totalSent;
        (void)totalExpected;
    }
    /// Whether didSendBody() is wanted (costs curl's progress callback).
    virtual bool wantsUploadProgress() const { return false; }
    /// Whether body bytes must wait (a reader that has not caught up): curl then holds them and
    /// stops reading the socket until CurlEngine::resumeReceiving().
    virtual bool shouldPauseReceiving() const { return false; }
    /// Called after a round of curl's work that reached this transfer (one or more of the
    /// hooks above, or didComplete()), so that what they recorded is handed on in one go.
    virtual void flush() {}
    /// The end: CURLE_OK, curl's failure, or CURLE_OPERATION_TIMEDOUT for an idle time-out.
    /// `message` says in one line what went wrong. Runs outside curl's callbacks, so it may
    /// add a transfer (this one again, for a redirect or a retry).
    virtual void didComplete(CURLcode result, const std::string& message) = 0;

    /// Seconds without traffic after which the transfer fails as timed out; 0 for none.
    void setIdleTimeout(double seconds) { m_idleTimeout = seconds; }

protected:
    /// The easy handle while the transfer runs and during didComplete(), for curl_easy_getinfo.
    CURL* easyHandle() const { return m_easy; }

private:
    friend class CurlEngine;
    friend struct detail::CurlThreadState;
    CURL* m_easy = nullptr;
    // The state of the thread that runs the transfer, while it runs.
    detail::CurlThreadState* m_state = nullptr;
    double m_idleTimeout = 0;
    std::chrono::steady_clock::time_point m_lastActivity;
    int64_t m_lastUploadReport = -1;
    bool m_touched = false;
    bool m_inInformationalHead = false;
    bool m_headDone = false;
    CurlResponseHead m_head;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

class CurlEngine {
public:
    /// The engine, made (with its thread) on first use.
    static CurlEngine& shared();

    /// The network thread and its loop.
    std::shared_ptr<Thread> thread() const { return m_thread; }
    std::shared_ptr<RunLoop> runLoop() const;
    bool isNetworkThread() const;
    /// Whether the calling thread is inside curl's work now (a transfer's hooks run): transfers
    /// cannot be added or removed there.
    bool isInsideCurl() const;

    /// How many transfers are running now (any thread): 0 once the network has fallen quiet.
    static size_t runningTransferCount();
    /// Whether the device has a network (true at first). Without one, every transfer that
    /// starts fails at once with CURLE_NO_CONNECTION_AVAILABLE, as requests do on a device
    /// with no network; transfers already running go on. Any thread.
    static void setNetworkAvailable(bool available);
    static bool isNetworkAvailable();

    /// Runs `task` on the network thread (at once, when called there outside curl's callbacks).
    void perform(std::function<void()> task);
    /// Starts `transfer` (network thread only). A transfer runs once at a time.
    void addTransfer(const std::shared_ptr<CurlTransfer>& transfer);
    /// Starts `transfer` on the calling thread (outside curl's work) rather than on the network
    /// thread: its sockets and time-outs are watched by this thread's run loop in `modes`, and
    /// the exchange goes on only while the loop runs in one of them. Its hooks run on this
    /// thread. On the network thread, the same as addTransfer().
    void addTransferOnCurrentThread(const std::shared_ptr<CurlTransfer>& transfer,
                                    const std::vector<std::string>& modes);
    /// Stops `transfer` without calling it again (on the thread that runs it); nothing when it
    /// is not running.
    void removeTransfer(const std::shared_ptr<CurlTransfer>& transfer);
    /// Lets a transfer that shouldPauseReceiving() held take body bytes again (on the thread
    /// that runs it); nothing when it is not running.
    void resumeReceiving(const std::shared_ptr<CurlTransfer>& transfer);

    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

private:
    template <class T> friend class NoDestructor;
    CurlEngine();
    ~CurlEngine();

    void run();

    std::shared_ptr<Thread> m_thread;
    // Made and destroyed on the network thread, and only used there.
    std::unique_ptr<detail::CurlThreadState> m_state;
};

} // namespace ns
