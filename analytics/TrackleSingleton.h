#pragma once

// The shared instance of one of the analytics client's optional interfaces: made on first use
// under a lock and kept for the process. Tests start without it: it is dropped before and after
// each test, with the observers it registered on the default notification centre. Included by
// the classes' sources only.

#include <memory>
#include <mutex>

#include "foundation/NoDestructor.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TestHooks.h"

template <class T> class TrackleSingleton {
public:
    /// The instance; `make` builds it on the first call.
    template <class Make> static std::shared_ptr<T> instance(Make make)
    {
        State& shared = state();
        std::lock_guard lock(shared.mutex);
        if (!shared.instance)
            shared.instance = make();
        return shared.instance;
    }

private:
    struct State {
        std::mutex mutex;
        std::shared_ptr<T> instance;
    };

    static State& state()
    {
        static ns::NoDestructor<State> shared;
        static const bool kResetRegistered = (ns::testing::registerPerTestReset(reset), true);
        (void)kResetRegistered;
        return *shared;
    }

    static void reset()
    {
        std::shared_ptr<T> old;
        {
            State& shared = state();
            std::lock_guard lock(shared.mutex);
            old = std::move(shared.instance);
        }
        if (old)
            ns::NotificationCenter::defaultCenter().removeObserver(old.get());
    }
};
