#pragma once

// ns::NotificationCenter delivers notifications to the observers registered for their name
// (or for any name) and their sender (or any sender). Delivery is synchronous, on the posting
// thread, in the order observers were added. Observers may be added and removed from any
// thread, and during a delivery: one removed during a delivery (itself included) is not called
// from then on, one added during a delivery is first called for the next notification.
//
// Two kinds of observers: a closure, removed through the token addObserver() returns; and a
// closure bound to an object, called only while that object lives and removed with it (or by
// removeObserver(object)). A delivery already running on another thread may still be calling an
// observer when removeObserver() returns; an observer bound to an object keeps that object alive
// for the length of its call.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/Notification.h"

namespace ns {

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    /// Identifies one closure observer, for removeObserver().
    class ObserverToken {
    public:
        ObserverToken() = default;
        explicit operator bool() const { return m_entry != nullptr; }

    private:
        friend class NotificationCenter;
        struct Entry;
        explicit ObserverToken(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<Entry> m_entry;
    };

    /// The process's default centre.
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// Calls `block` for each notification named `name` (nullopt: any name) sent by `sender`
    /// (nullptr: any sender), until removeObserver(token).
    [[nodiscard]] ObserverToken addObserver(std::optional<std::string> name,
                                            const std::shared_ptr<Object>& sender, Block block);

    /// Calls `block` as above while `observer` lives; removeObserver(observer) or the observer's
    /// end removes it.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, std::optional<std::string> name,
                     const std::shared_ptr<Object>& sender, Block block)
    {
        addBoundObserver(identity(observer.get()), std::weak_ptr<const void>(observer),
                         std::move(name), sender, std::move(block));
    }
    /// Calls `observer->*method(notification)` as above while `observer` lives.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const Notification&),
                     std::optional<std::string> name, const std::shared_ptr<Object>& sender)
    {
        std::weak_ptr<T> weak = observer;
        addObserver(observer, std::move(name), sender, [weak, method](const Notification& n) {
            if (auto locked = weak.lock())
                ((*locked).*method)(n);
        });
    }

    /// Removes the closure observer `token` stands for.
    void removeObserver(const ObserverToken& token);
    /// Removes every registration bound to `observer` (callable from its destructor).
    template <class T> void removeObserver(const T* observer)
    {
        removeBoundObservers(identity(observer), std::nullopt, nullptr);
    }
    /// Removes the registrations bound to `observer` for `name` (nullopt: any) and `sender`
    /// (nullptr: any).
    template <class T>
    void removeObserver(const T* observer, const std::optional<std::string>& name,
                        const std::shared_ptr<Object>& sender)
    {
        removeBoundObservers(identity(observer), name, sender);
    }

    /// Delivers `notification` to its observers, on this thread, before returning.
    void post(const Notification& notification);
    /// Posts a notification made of these parts.
    void post(std::string name, std::shared_ptr<Object> sender = nullptr,
              std::optional<Dictionary> userInfo = std::nullopt);

private:
    using Entry = ObserverToken::Entry;

    // The address of the whole object, so that a pointer to any of its bases finds it.
    template <class T> static const void* identity(const T* object)
    {
        if constexpr (std::is_polymorphic_v<T>)
            return dynamic_cast<const void*>(object);
        else
            return static_cast<const void*>(object);
    }

    void addBoundObserver(const void* identity, std::weak_ptr<const void> observer,
                          std::optional<std::string> name, const std::shared_ptr<Object>& sender,
                          Block block);
    void removeBoundObservers(const void* identity, const std::optional<std::string>& name,
                              const std::shared_ptr<Object>& sender);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace ns
