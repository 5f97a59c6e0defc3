/*
 * Holds each object's runtime record pointer and one process-wide teardown hook that destruction
 * calls.
 */
#include "foundation/Object.h"

namespace ns {

namespace {

std::atomic<Object::RuntimeTeardown> g_runtimeTeardown{nullptr};

} // namespace

Object::~Object()
{
    if (RuntimeRecord* record = runtimeRecord()) {
        // Objects destroyed before the hook is set skip teardown even if they hold a record.
        if (auto teardown = g_runtimeTeardown.load(std::memory_order_acquire))
            teardown(*this, record);
    }
}

RuntimeRecord* Object::installRuntimeRecord(RuntimeRecord* record) const noexcept
{
    RuntimeRecord* expected = nullptr;
    // Of racing installers the first wins; a loser gets back the winner's record through expected.
    if (m_runtimeRecord.compare_exchange_strong(expected, record, std::memory_order_acq_rel))
        return record;
    return expected;
}

void Object::setRuntimeTeardown(RuntimeTeardown teardown) noexcept
{
    g_runtimeTeardown.store(teardown, std::memory_order_release);
}

} // namespace ns
