#pragma once

// How the analytics client keeps its singletons: one instance, made on first use under a lock
// and kept for the process. Each test starts afresh: a per-test reset drops the instance (those
// still holding it keep it), after an optional last word with it.
//
//     std::shared_ptr<TrackleJob> TrackleJob::sharedInstance()
//     {
//         static ns::NoDestructor<TrackleShared<TrackleJob>> shared;
//         return shared->get([] { return std::make_shared<TrackleJob>(Key{}); });
//     }

#include <functional>
#include <memory>
#include <mutex>

#include "foundation/TestHooks.h"

template <class T> class TrackleShared {
public:
    /// Told of an instance that a per-test reset drops.
    using Dropped = std::function<void(const std::shared_ptr<T>& instance)>;

    explicit TrackleShared(Dropped dropped = nullptr)
    {
        // Lives for the process (held in a NoDestructor), so the reset may keep `this`.
        ns::testing::registerPerTestReset([this, dropped = std::move(dropped)] {
            std::shared_ptr<T> old;
            {
                std::lock_guard lock(m_mutex);
                old = std::move(m_instance);
            }
            if (old && dropped)
                dropped(old);
        });
    }
    TrackleShared(const TrackleShared&) = delete;
    TrackleShared& operator=(const TrackleShared&) = delete;

    /// The instance, made by `make` on first use.
    template <class Make> std::shared_ptr<T> get(Make make)
    {
        std::lock_guard lock(m_mutex);
        if (!m_instance)
            m_instance = make();
        return m_instance;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<T> m_instance;
};
