/*
 * Keeps every registration as a shared Entry in one vector guarded by the centre's mutex, in the
 * order added. Adding and removing only change the vector under the lock. post() first drops
 * entries whose bound observer or sender has gone and copies the matching ones, then calls them
 * after unlocking, so a block may add or remove observers without deadlocking. Each entry's
 * removed flag links the two phases: a removal after the copy still stops the call.
 */
#include "foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

#include "foundation/NoDestructor.h"

namespace ns {

struct NotificationCenter::ObserverToken::Entry {
    std::optional<std::string> name;
    std::weak_ptr<Object> sender;
    // Separates "any sender" from a sender that has since gone, since an empty weak_ptr and an
    // expired one look alike.
    bool hasSender = false;
    const void* observerIdentity = nullptr;
    std::weak_ptr<const void> observer;
    bool bound = false;
    Block block;
    // Set under the centre's lock when the entry is removed; a delivery that has already taken
    // its snapshot checks it before each call.
    std::atomic<bool> removed{false};

    // An unbound entry with no sender never dies here; it stays until its token is removed.
    bool isDead() const { return (bound && observer.expired()) || (hasSender && sender.expired()); }
    bool matches(const Notification& notification) const
    {
        if (name && *name != notification.name())
            return false;
        if (!hasSender)
            return true;
        // Same control block: the very sender, never a newer object at a reused address.
        const auto& object = notification.object();
        return object && !sender.owner_before(object) && !object.owner_before(sender);
    }
};

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NoDestructor<NotificationCenter> center;
    return *center;
}

NotificationCenter::ObserverToken
NotificationCenter::addObserver(std::optional<std::string> name,
                                const std::shared_ptr<Object>& sender, Block block)
{
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->hasSender = sender != nullptr;
    entry->block = std::move(block);
    // The entry is filled before locking so only the push holds the mutex; an add from inside a
    // running block misses that post's copy.
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
    return ObserverToken(std::move(entry));
}

void NotificationCenter::addBoundObserver(const void* identity, std::weak_ptr<const void> observer,
                                          std::optional<std::string> name,
                                          const std::shared_ptr<Object>& sender, Block block)
{
    auto entry = std::make_shared<Entry>();
    entry->name = std::move(name);
    entry->sender = sender;
    entry->hasSender = sender != nullptr;
    entry->observerIdentity = identity;
    entry->observer = std::move(observer);
    entry->bound = true;
    entry->block = std::move(block);
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const ObserverToken& token)
{
    if (!token.m_entry)
        return;
    // Declared before the lock, so the entry and its block's captures are destroyed after the
    // mutex is released; a destructor that calls back into the centre cannot deadlock.
    std::shared_ptr<Entry> released;
    std::lock_guard lock(m_mutex);
    token.m_entry->removed.store(true);
    auto found = std::find(m_entries.begin(), m_entries.end(), token.m_entry);
    if (found != m_entries.end()) {
        released = std::move(*found);
        m_entries.erase(found);
    }
}

void NotificationCenter::removeBoundObservers(const void* identity,
                                              const std::optional<std::string>& name,
                                              const std::shared_ptr<Object>& sender)
{
    if (!identity)
        return;
    std::vector<std::shared_ptr<Entry>> released;
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](std::shared_ptr<Entry>& entry) {
        if (!entry->bound || entry->observerIdentity != identity)
            return false;
        // Compares optionals: an entry for any name (nullopt) does not match a given name, so
        // removeObserver(obj, "A", nullptr) leaves it.
        if (name && entry->name != name)
            return false;
        // An entry whose sender has gone locks to null and is not removed by a call naming a
        // sender; post() drops it later.
        if (sender && entry->sender.lock() != sender)
            return false;
        entry->removed.store(true);
        released.push_back(std::move(entry));
        return true;
    });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Entry>> receivers;
    std::vector<std::shared_ptr<Entry>> released;
    {
        std::lock_guard lock(m_mutex);
        // Dead entries are cleared on each post, and their released blocks are destroyed outside
        // the lock like the others.
        std::erase_if(m_entries, [&](std::shared_ptr<Entry>& entry) {
            if (!entry->isDead())
                return false;
            entry->removed.store(true);
            released.push_back(std::move(entry));
            return true;
        });
        for (const auto& entry : m_entries) {
            if (entry->matches(notification))
                receivers.push_back(entry);
        }
    }
    for (const auto& entry : receivers) {
        // Set by a removal on any thread after the copy was taken, including one made by an
        // earlier block of this same post.
        if (entry->removed.load())
            continue;
        if (entry->bound) {
            // The observer stays alive for the length of its call.
            auto observer = entry->observer.lock();
            if (!observer)
                continue;
            entry->block(notification);
        } else {
            entry->block(notification);
        }
    }
}

void NotificationCenter::post(std::string name, std::shared_ptr<Object> sender,
                              std::optional<Dictionary> userInfo)
{
    post(Notification(std::move(name), std::move(sender), std::move(userInfo)));
}

} // namespace ns
