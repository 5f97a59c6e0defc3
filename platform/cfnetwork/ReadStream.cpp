#include "cfnetwork/ReadStream.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "cfnetwork/HTTPMessage.h"
#include "cfnetwork/StreamProperties.h"
#include "cfnetwork/StreamTransfer.h"
#include "foundation/FunctionRef.h"
#include "foundation/RunLoop.h"

namespace cf {

namespace {

// A transfer held back for a slow reader goes on once half the allowance is left to read: the
// network thread refills while the reader takes the rest, rather than both taking turns.
constexpr size_t kLowWater = 2 * 1024 * 1024;
// Emptied buffers kept for filling again (each holds about a hand-over, 1 MiB).
constexpr size_t kMaxSpareBuffers = 4;

} // namespace

// MARK: - Core

ns::StreamStatus StreamCore::statusLocked() const
{
    if (!opened)
        return ns::StreamStatus::NotOpen;
    if (closed)
        return ns::StreamStatus::Closed;
    if (error)
        return ns::StreamStatus::Error;
    if (finished && available() == 0)
        return ns::StreamStatus::AtEnd;
    return ns::StreamStatus::Open;
}

ns::StreamEvent StreamCore::dueEventLocked() const
{
    if (closed || errorDelivered || endDelivered)
        return ns::kStreamEventNone;
    if (openEventDue)
        return ns::kStreamEventOpenCompleted;
    if (error)
        return ns::kStreamEventErrorOccurred;
    if (bytesEventDue && available() > 0)
        return ns::kStreamEventHasBytesAvailable;
    if (finished && available() == 0)
        return ns::kStreamEventEndEncountered;
    return ns::kStreamEventNone;
}

void StreamCore::handOverLocked()
{
    if (filling.empty())
        return;
    receivedBytes += filling.size();
    received.push_back(std::move(filling));
    filling.clear();
    if (!spare.empty()) {
        filling = std::move(spare.back());
        spare.pop_back();
    }
    bytesEventDue = true;
}

std::string_view StreamCore::takeLocked(size_t maxLength)
{
    if (readOffset == reading.size() && receivedFront < received.size()) {
        // A buffer read through goes back for filling again, with its room: a fresh one would
        // cost its pages again. As many are kept as a held-back reader has unread.
        reading.clear();
        if (reading.capacity() > 0 && spare.size() < kMaxSpareBuffers)
            spare.push_back(std::move(reading));
        reading = std::move(received[receivedFront++]);
        readOffset = 0;
        receivedBytes -= reading.size();
        if (receivedFront == received.size()) {
            received.clear();
            receivedFront = 0;
        }
    }
    size_t count = std::min(maxLength, reading.size() - readOffset);
    std::string_view bytes(reading.data() + readOffset, count);
    readOffset += count;
    return bytes;
}

void StreamCore::signalLocked(Wakeups& wakeups)
{
    if (deliveryPosted || scheduled.empty() || dueEventLocked() == ns::kStreamEventNone)
        return;
    // One task for each loop, in the modes the stream is scheduled in there.
    auto& targets = wakeups.deliveries;
    for (const auto& entry : scheduled) {
        auto loop = entry.loop.lock();
        if (!loop)
            continue;
        auto found = std::find_if(targets.begin(), targets.end(),
                                  [&](const auto& target) { return target.first == loop; });
        if (found == targets.end())
            targets.emplace_back(std::move(loop), ns::RunLoop::Modes{entry.mode});
        else
            found->second.push_back(entry.mode);
    }
    if (targets.empty())
        return;
    deliveryPosted = true;
    wakeups.owner = owner;
    wakeups.generation = generation;
}

void StreamCore::resumeIfDrainedLocked(Wakeups& wakeups)
{
    if (!receivingPaused || available() > kLowWater || !transfer)
        return;
    receivingPaused = false;
    wakeups.resume = transfer;
    wakeups.resumeLoop = exchangeLoop;
    wakeups.resumeModes = exchangeModes;
}

void StreamCore::onExchangeThread(std::function<void()> task)
{
    std::shared_ptr<ns::RunLoop> loop;
    ns::RunLoop::Modes modes;
    std::thread::id thread;
    {
        std::lock_guard lock(mutex);
        loop = exchangeLoop;
        modes = exchangeModes;
        thread = exchangeThread;
    }
    if (!loop) {
        ns::CurlEngine::shared().perform(std::move(task));
        return;
    }
    if (thread == std::this_thread::get_id() && !ns::CurlEngine::shared().isInsideCurl()) {
        task();
        return;
    }
    // A thread that has ended drops it, and its exchanges with it.
    loop->perform(std::move(task), modes);
}

void StreamCore::Wakeups::send()
{
    // A delivery that finds the schedule changed meanwhile does nothing: the change posted its
    // own.
    for (auto& [loop, modes] : deliveries) {
        loop->perform(
            [weakStream = owner, posted = generation] {
                if (auto stream = weakStream.lock())
                    stream->deliver(posted);
            },
            modes);
    }
    // Posted even on the thread that runs the exchange: resuming hands bytes over at once, and
    // they need the stream's mutex, which the caller may hold.
    if (resume) {
        auto task = [held = std::move(resume)] { ns::CurlEngine::shared().resumeReceiving(held); };
        if (resumeLoop)
            resumeLoop->perform(std::move(task), resumeModes);
        else
            ns::CurlEngine::shared().runLoop()->perform(std::move(task));
    }
}

// MARK: - Stream

std::shared_ptr<ReadStream> ReadStream::createForHTTPRequest(const HTTPMessage& request)
{
    auto stream = std::make_shared<ReadStream>(Key{}, request.copy(), nullptr);
    stream->m_core->owner = stream;
    return stream;
}

std::shared_ptr<ReadStream>
ReadStream::createForStreamedHTTPRequest(const HTTPMessage& request,
                                         std::shared_ptr<ns::InputStream> bodyStream)
{
    auto copy = request.copy();
    // The body comes from the stream only.
    copy->setBody({});
    auto stream = std::make_shared<ReadStream>(Key{}, std::move(copy), std::move(bodyStream));
    stream->m_core->owner = stream;
    return stream;
}

ReadStream::ReadStream(Key, std::shared_ptr<HTTPMessage> request,
                       std::shared_ptr<ns::InputStream> bodyStream)
    : m_core(std::make_shared<StreamCore>())
{
    m_core->request = std::move(request);
    m_core->bodyStream = std::move(bodyStream);
}

ReadStream::~ReadStream()
{
    close();
}

bool ReadStream::setClient(unsigned events, ClientCallback callback)
{
    if (!callback || events == 0) {
        ClientCallback released;
        std::lock_guard lock(m_core->mutex);
        m_core->clientEvents = 0;
        released = std::exchange(m_core->client, nullptr);
        return true;
    }
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        m_core->clientEvents = events;
        m_core->client = std::move(callback);
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
    return true;
}

void ReadStream::scheduleInRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                                   const std::string& mode)
{
    if (!runLoop)
        return;
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        for (const auto& entry : m_core->scheduled) {
            if (entry.loop.lock() == runLoop && entry.mode == mode)
                return;
        }
        m_core->scheduled.push_back({runLoop, mode});
        ++m_core->generation;
        m_core->deliveryPosted = false;
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
}

void ReadStream::removeFromRunLoop(const std::shared_ptr<ns::RunLoop>& runLoop,
                                   const std::string& mode)
{
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        size_t before = m_core->scheduled.size();
        std::erase_if(m_core->scheduled, [&](const StreamCore::Scheduled& entry) {
            return entry.mode == mode && entry.loop.lock() == runLoop;
        });
        if (m_core->scheduled.size() == before)
            return;
        // A delivery already posted in that mode finds the schedule changed and does nothing.
        ++m_core->generation;
        m_core->deliveryPosted = false;
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
}

void ReadStream::open()
{
    openExchange(false);
}

void ReadStream::openOnCurrentThread()
{
    openExchange(true);
}

void ReadStream::openExchange(bool onCurrentThread)
{
    std::shared_ptr<StreamTransfer> transfer;
    StreamCore::Wakeups wakeups;
    ns::RunLoop::Modes modes;
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->opened || m_core->closed)
            return;
        m_core->opened = true;
        if (onCurrentThread && !ns::CurlEngine::shared().isNetworkThread()) {
            auto loop = ns::RunLoop::current();
            for (const auto& entry : m_core->scheduled) {
                if (entry.loop.lock() == loop)
                    modes.push_back(entry.mode);
            }
            if (!modes.empty()) {
                m_core->exchangeLoop = std::move(loop);
                m_core->exchangeModes = modes;
                m_core->exchangeThread = std::this_thread::get_id();
            }
        }
        // Announced only to those who listen for it: it would cost a turn of the loop.
        m_core->openEventDue =
            (m_core->clientEvents & ns::kStreamEventOpenCompleted) || !delegate().expired();
        transfer = std::make_shared<StreamTransfer>(m_core, m_core->properties.copy());
        m_core->transfer = transfer;
        m_core->signalLocked(wakeups);
    }
    wakeups.send();
    if (modes.empty()) {
        ns::CurlEngine::shared().perform(
            [transfer] { ns::CurlEngine::shared().addTransfer(transfer); });
        return;
    }
    m_core->onExchangeThread([transfer, modes = std::move(modes)] {
        ns::CurlEngine::shared().addTransferOnCurrentThread(transfer, modes);
    });
}

void ReadStream::close()
{
    std::shared_ptr<StreamTransfer> transfer;
    bool ended = false;
    {
        std::lock_guard lock(m_core->mutex);
        if (m_core->closed)
            return;
        m_core->closed = true;
        transfer = std::move(m_core->transfer);
        ended = m_core->finished || m_core->error;
    }
    m_core->changed.notify_all();
    // An exchange that has ended has left curl and given its connection back already: the
    // network thread has nothing to do (a kept connection's next request saves a wake-up).
    if (!transfer || ended)
        return;
    m_core->onExchangeThread([transfer] {
        ns::CurlEngine::shared().removeTransfer(transfer);
        transfer->releaseConnection();
    });
}

int64_t ReadStream::read(uint8_t* buffer, size_t maxLength)
{
    return take(maxLength, [buffer](std::string_view bytes) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    });
}

int64_t ReadStream::readAppendingTo(ns::Data& data, size_t maxLength)
{
    return take(maxLength, [&data](std::string_view bytes) { data.append(bytes); });
}

int64_t ReadStream::take(size_t maxLength, ns::FunctionRef<void(std::string_view)> consume)
{
    StreamCore::Wakeups wakeups;
    std::string_view bytes;
    {
        std::unique_lock lock(m_core->mutex);
        StreamCore& core = *m_core;
        if (!core.opened || core.closed)
            return -1;
        if (core.available() == 0 && !core.finished && !core.error) {
            // The thread that runs the exchange fills the buffer: it must not wait for itself.
            if (ns::CurlEngine::shared().isNetworkThread() ||
                core.exchangeThread == std::this_thread::get_id())
                return -1;
            core.changed.wait(lock, [&core] {
                return core.available() > 0 || core.finished || core.error || core.closed;
            });
        }
        if (core.available() == 0)
            return core.finished && !core.error && !core.closed ? 0 : -1;
        bytes = core.takeLocked(maxLength);
        // What is left (or the end) is announced afresh.
        core.bytesEventDue = core.available() > 0;
        core.resumeIfDrainedLocked(wakeups);
        core.signalLocked(wakeups);
    }
    // The bytes taken are the reader's alone: they are copied without holding up the network
    // thread.
    consume(bytes);
    wakeups.send();
    return static_cast<int64_t>(bytes.size());
}

bool ReadStream::getBuffer(const uint8_t**, size_t*)
{
    return false;
}

bool ReadStream::hasBytesAvailable() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->opened && !m_core->closed && m_core->available() > 0;
}

ns::StreamStatus ReadStream::streamStatus() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->statusLocked();
}

std::optional<ns::Error> ReadStream::streamError() const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->error;
}

ns::Value ReadStream::propertyForKey(std::string_view key) const
{
    if (key == kStreamPropertyHTTPRequestBytesWrittenCount)
        return m_core->bytesWritten.load(std::memory_order_relaxed);
    std::lock_guard lock(m_core->mutex);
    if (key == kStreamPropertyHTTPResponseHeader) {
        if (!m_core->responseHead)
            return ns::Value();
        return ns::Value(m_core->responseHead);
    }
    if (key == kStreamPropertyConnectionWasReused)
        return m_core->connectionWasReused ? ns::Value(*m_core->connectionWasReused) : ns::Value();
    if (key == kStreamPropertyReplyBytesReceived)
        return m_core->replyBytesReceived || m_core->responseHead || m_core->available() > 0;
    return m_core->properties.get(key);
}

bool ReadStream::setProperty(const ns::Value& value, std::string_view key)
{
    if (key == kStreamPropertyHTTPResponseHeader ||
        key == kStreamPropertyHTTPRequestBytesWrittenCount ||
        key == kStreamPropertyConnectionWasReused || key == kStreamPropertyReplyBytesReceived)
        return false;
    std::lock_guard lock(m_core->mutex);
    if (m_core->opened)
        return false;
    m_core->properties.set(std::string(key), value);
    return true;
}

void ReadStream::deliver(uint64_t generation)
{
    ns::StreamEvent event;
    ClientCallback client;
    unsigned clientEvents;
    StreamCore::Wakeups wakeups;
    {
        std::lock_guard lock(m_core->mutex);
        StreamCore& core = *m_core;
        if (generation != core.generation)
            return; // posted under another schedule; the current one has its own
        core.deliveryPosted = false;
        event = core.dueEventLocked();
        switch (event) {
        case ns::kStreamEventOpenCompleted: core.openEventDue = false; break;
        case ns::kStreamEventErrorOccurred: core.errorDelivered = true; break;
        case ns::kStreamEventHasBytesAvailable: core.bytesEventDue = false; break;
        case ns::kStreamEventEndEncountered: core.endDelivered = true; break;
        default: return;
        }
        client = core.client;
        clientEvents = core.clientEvents;
        // What else is due (the end after the open event, say) follows in a task of its own.
        core.signalLocked(wakeups);
    }
    wakeups.send();
    if (client && (clientEvents & event))
        client(*this, event);
    if (auto delegate = this->delegate().lock())
        delegate->stream(shared_from_this(), event);
}

} // namespace cf
