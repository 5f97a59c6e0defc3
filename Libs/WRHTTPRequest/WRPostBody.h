#pragma once

// WRPostBody is a request body kept in memory: the bytes a request's postBody() answers, shared
// by the request, the requests copied from it, and the streams that send it, so that no leg of a
// request copies the body to send it. Its bytes are guarded by a small lock of its own, taken
// for each append and each read of a piece, and by withBytes for as long as its work takes (a
// compression of the whole body): appends (from whichever request holds the body) and the
// sending streams' reads may come from different threads, and neither needs the request's lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/Data.h"

namespace ns {
class InputStream;
} // namespace ns

class WRPostBody {
public:
    WRPostBody() = default;
    explicit WRPostBody(ns::Data bytes) : m_bytes(std::move(bytes)) {}
    WRPostBody(const WRPostBody&) = delete;
    WRPostBody& operator=(const WRPostBody&) = delete;

    void append(const uint8_t* bytes, size_t length);
    size_t length() const;
    bool empty() const { return length() == 0; }
    /// A copy of the bytes.
    ns::Data data() const;
    /// Copies at most `maxLength` bytes from `offset` on into `buffer`: the count copied, 0 at
    /// or past the end.
    size_t read(size_t offset, uint8_t* buffer, size_t maxLength) const;
    /// Runs `use` on the bytes, which stay as they are meanwhile (appends wait).
    template <class Use> auto withBytes(Use&& use) const
    {
        std::lock_guard guard(m_mutex);
        return use(static_cast<const ns::Data&>(m_bytes));
    }

    /// A stream over the bytes `body` holds now, from the first; bytes appended afterwards are
    /// not in it. It reads the body itself, a piece at a time, and keeps it alive.
    static std::shared_ptr<ns::InputStream> inputStream(std::shared_ptr<const WRPostBody> body);

private:
    mutable std::mutex m_mutex;
    ns::Data m_bytes;
};
