/*
 * Registers an observer whose callback appends each notification, with the id of the thread that
 * delivered it, under m_mutex. The destructor removes that observer, and the readers copy the
 * records under the same lock.
 */
#include "testmain/NotificationSpy.h"

namespace ns::testing {

NotificationSpy::NotificationSpy(std::string name, std::shared_ptr<Object> sender,
                                 NotificationCenter& center)
    : m_center(center)
{
    // The callback holds a raw this, which is why the destructor removes the observer.
    m_token = m_center.addObserver(std::move(name), sender, [this](const Notification& n) {
        std::lock_guard lock(m_mutex);
        m_records.push_back({n, std::this_thread::get_id()});
    });
}

NotificationSpy::~NotificationSpy()
{
    m_center.removeObserver(m_token);
}

size_t NotificationSpy::count() const
{
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

std::vector<NotificationSpy::Record> NotificationSpy::records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::optional<Notification> NotificationSpy::last() const
{
    std::lock_guard lock(m_mutex);
    if (m_records.empty())
        return std::nullopt;
    return m_records.back().notification;
}

} // namespace ns::testing
