#pragma once

// Platform-internal: the kept connections of the HTTP read streams, one libcurl share handle (with
// a connection cache of its own) for each set of stream properties, so that a connection serves
// only streams whose properties were equal. Used from any thread that runs transfers (the
// network thread, a thread that waits for its own): a connection left by a transfer on one
// thread serves the next on another, so each share locks what its handles share.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "foundation/Value.h"

namespace cf {

class ConnectionPool {
public:
    /// What curl locks in a share, one lock for each kind of data.
    struct ShareLocks {
        std::recursive_mutex locks[CURL_LOCK_DATA_LAST];
    };

    /// The pool.
    static ConnectionPool& shared();

    /// The share handle for streams with `properties`, made on first use; hold it until
    /// release().
    CURLSH* acquire(const ns::Dictionary& properties);
    /// A transfer no longer uses `share`.
    void release(CURLSH* share);

    /// How many property sets have a share now.
    size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.size();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        ns::Dictionary properties;
        CURLSH* share;
        int users;
        Clock::time_point lastUsed;
        std::unique_ptr<ShareLocks> locks;
    };

    // Closes the connections of property sets no stream has used for a while (mutex held).
    void pruneLocked();

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Clock::time_point m_lastPrune;
};

} // namespace cf
