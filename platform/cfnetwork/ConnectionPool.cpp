#include "cfnetwork/ConnectionPool.h"

#include <algorithm>

#include "foundation/NoDestructor.h"

namespace cf {

namespace {

// An idle property set keeps its connections this long after its last stream; servers close
// idle connections well before (the devserver's peers after 15 to 60 s).
constexpr std::chrono::minutes kIdleLifetime{5};
// At most this many idle property sets keep connections; an HTTP library that numbers its
// connections makes a new set for each.
constexpr size_t kMaxIdleSets = 16;
// Idle sets are looked at this often at most: a stream opens in a few microseconds.
constexpr std::chrono::seconds kPruneInterval{1};

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* userptr)
{
    static_cast<ConnectionPool::ShareLocks*>(userptr)->locks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* userptr)
{
    static_cast<ConnectionPool::ShareLocks*>(userptr)->locks[data].unlock();
}

} // namespace

ConnectionPool& ConnectionPool::shared()
{
    static ns::NoDestructor<ConnectionPool> pool;
    return *pool;
}

CURLSH* ConnectionPool::acquire(const ns::Dictionary& properties)
{
    std::lock_guard lock(m_mutex);
    pruneLocked();
    for (auto& entry : m_entries) {
        if (entry.properties == properties) {
            ++entry.users;
            entry.lastUsed = Clock::now();
            return entry.share;
        }
    }
    CURLSH* share = curl_share_init();
    if (!share)
        return nullptr;
    // Only the connections are shared.
    auto locks = std::make_unique<ShareLocks>();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_USERDATA, locks.get());
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
    m_entries.push_back({properties.copy(), share, 1, Clock::now(), std::move(locks)});
    return share;
}

void ConnectionPool::release(CURLSH* share)
{
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_entries) {
        if (entry.share == share) {
            --entry.users;
            entry.lastUsed = Clock::now();
            return;
        }
    }
}

void ConnectionPool::pruneLocked()
{
    auto now = Clock::now();
    if (m_entries.size() <= kMaxIdleSets && now - m_lastPrune < kPruneInterval)
        return;
    m_lastPrune = now;
    std::vector<size_t> idle;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].users == 0)
            idle.push_back(i);
    }
    // The longest idle go first: those past their lifetime, then any beyond the limit.
    std::sort(idle.begin(), idle.end(),
              [this](size_t a, size_t b) { return m_entries[a].lastUsed < m_entries[b].lastUsed; });
    std::vector<size_t> doomed;
    for (size_t rank = 0; rank < idle.size(); ++rank) {
        const Entry& entry = m_entries[idle[rank]];
        if (now - entry.lastUsed >= kIdleLifetime || idle.size() - rank > kMaxIdleSets)
            doomed.push_back(idle[rank]);
    }
    std::sort(doomed.rbegin(), doomed.rend());
    for (size_t index : doomed) {
        // A share still named by an easy handle refuses; it is tried again next time.
        if (curl_share_cleanup(m_entries[index].share) == CURLSHE_OK)
            m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(index));
    }
}

} // namespace cf
