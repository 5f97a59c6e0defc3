#pragma once

// Running a closure once per process (or per flag), however many threads ask at once; every
// caller returns after it has run.

#include <mutex>
#include <utility>

namespace dispatch {

class OnceFlag {
public:
    OnceFlag() = default;
    OnceFlag(const OnceFlag&) = delete;
    OnceFlag& operator=(const OnceFlag&) = delete;

private:
    template <class Block> friend void once(OnceFlag& flag, Block&& block);
    std::once_flag m_flag;
};

/// Runs `block` the first time it is called with `flag`.
template <class Block> void once(OnceFlag& flag, Block&& block)
{
    std::call_once(flag.m_flag, std::forward<Block>(block));
}

} // namespace dispatch
