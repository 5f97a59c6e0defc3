#pragma once

// Records the notifications of one name (and optionally one sender) posted on a centre while
// the spy lives, from any thread, with the thread each was delivered on.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NotificationCenter.h"

namespace ns::testing {

class NotificationSpy {
public:
    struct Record {
        Notification notification;
        std::thread::id thread;
    };

    explicit NotificationSpy(std::string name, std::shared_ptr<Object> sender = nullptr,
                             NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationSpy();
    NotificationSpy(const NotificationSpy&) = delete;
    NotificationSpy& operator=(const NotificationSpy&) = delete;

    size_t count() const;
    /// A copy of what was recorded so far, in delivery order.
    std::vector<Record> records() const;
    /// The last notification recorded, if any.
    std::optional<Notification> last() const;

private:
    NotificationCenter& m_center;
    NotificationCenter::ObserverToken m_token;
    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
};

} // namespace ns::testing
