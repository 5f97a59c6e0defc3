#pragma once

// Storage for a process-wide object that is built on first use and never destroyed. The
// platform's singletons (main run loop, default notification centre, worker pool) live in one so
// that threads still running during exit never meet a destroyed object; what they hold stays
// reachable, so leak checkers do not report it.

#include <new>
#include <utility>

namespace ns {

template <class T> class NoDestructor {
public:
    template <class... Args> explicit NoDestructor(Args&&... args)
    {
        new (m_storage) T(std::forward<Args>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    ~NoDestructor() = default;

    T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() { return &get(); }
    T& operator*() { return get(); }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

} // namespace ns
