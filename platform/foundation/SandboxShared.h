#pragma once

// A process-wide object bound to the current sandbox: made on first use, and made anew once the
// sandbox has changed, so that a test's fresh sandbox never sees files or state of an earlier
// one. Safe from any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Sandbox.h"

namespace ns {

template <class T> class SandboxShared {
public:
    explicit SandboxShared(std::function<std::shared_ptr<T>()> make) : m_make(std::move(make)) {}

    /// The object of the current sandbox.
    std::shared_ptr<T> get()
    {
        std::lock_guard guard(m_mutex);
        std::string home = Sandbox::homeDirectory();
        if (!m_object || m_home != home) {
            m_object = m_make();
            m_home = std::move(home);
        }
        return m_object;
    }

private:
    std::mutex m_mutex;
    std::function<std::shared_ptr<T>()> m_make;
    std::string m_home;
    std::shared_ptr<T> m_object;
};

} // namespace ns
