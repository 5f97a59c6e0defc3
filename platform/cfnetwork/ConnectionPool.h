#pragma once

// Platform-internal: the kept connections of the HTTP read streams, one libcurl share handle (with
// a connection cache of its own) for each set of stream properties, so that a connection serves
// only streams whose properties were equal. Used on the network thread only.

#include <chrono>
#include <vector>

#include <curl/curl.h>

#include "foundation/Value.h"

namespace cf {

class ConnectionPool {
public:
    /// The pool (network thread only).
    static ConnectionPool& shared();

    /// The share handle for streams with `properties`, made on first use; hold it until
    /// release().
    CURLSH* acquire(const ns::Dictionary& properties);
    /// A transfer no longer uses `share`.
    void release(CURLSH* share);

    /// How many property sets have a share now.
    size_t size() const { return m_entries.size(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        ns::Dictionary properties;
        CURLSH* share;
        int users;
        Clock::time_point lastUsed;
    };

    // Closes the connections of property sets no stream has used for a while.
    void prune();

    std::vector<Entry> m_entries;
    Clock::time_point m_lastPrune;
};

} // namespace cf
