/*
 * Caches the device identifier for the process under one mutex. The first valueWithError runs
 * SharedUDIDComputation::compute, stores the value and reports its status; later calls return the
 * cached value with the cached status. setOptOut records the change and empties the cache, so the
 * next call computes again. The pasteboard and fresh-identifier helpers forward to the codec and
 * the computation.
 */
#include "Libs/SharedUDID/SharedUDID.h"

#include <mutex>

#include "Libs/SharedUDID/SharedUDIDComputation.h"
#include "Libs/SharedUDID/SharedUDIDRecordCodec.h"
#include "foundation/Error.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"

namespace {

// The process cache, and its lock: a first call computes while later ones wait for its answer.
struct ProcessState {
    std::mutex mutex;
    std::string cache;
};

ProcessState& processState()
{
    // NoDestructor keeps the state alive through process exit.
    static ns::NoDestructor<ProcessState> instance;
    return *instance;
}

// Every test starts a fresh sandbox and pasteboard directory: it must start a fresh process
// cache too.
const bool kRegisteredReset = [] {
    // The hook empties the cache under the same mutex that callers use.
    ns::testing::registerPerTestReset([] {
        std::lock_guard lock(processState().mutex);
        processState().cache.clear();
    });
    return true;
}();

} // namespace

void SharedUDID::_setDict(const ns::Dictionary& dict, ui::Pasteboard& forPasteboard)
{
    SharedUDIDRecordCodec::writeRecord(dict, forPasteboard);
}

ns::Dictionary SharedUDID::_getDictFromPasteboard(const ui::Pasteboard& pasteboard)
{
    return SharedUDIDRecordCodec::recordFromPasteboard(pasteboard);
}

std::string SharedUDID::_generateFreshSharedUDID()
{
    return SharedUDIDComputation::freshIdentifier();
}

std::string SharedUDID::value()
{
    return valueWithError(nullptr);
}

std::string SharedUDID::valueWithError(std::optional<ns::Error>* error)
{
    (void)kRegisteredReset;
    // The lock is held across compute, so concurrent first calls wait and then read the cached
    // result.
    std::lock_guard lock(processState().mutex);
    std::string& cache = processState().cache;
    if (!cache.empty()) {
        if (error)
            *error = SharedUDIDComputation::cachedStatus();
        return cache;
    }
    SharedUDIDComputation::Result result = SharedUDIDComputation::compute();
    if (error)
        *error = result.status;
    // The opted-out value of forty zeros is cached like any other.
    cache = result.value;
    return cache;
}

void SharedUDID::setOptOut(bool optOut)
{
    // value() runs before the lock is taken, because it takes the same non-recursive mutex. This
    // guarantees that a computation, with its record and slot writes, has run before the opt-out
    // is recorded.
    value();
    std::lock_guard lock(processState().mutex);
    SharedUDIDComputation::recordOptOut(optOut);
    // The cache is emptied so that the next value() recomputes with the changed opt-out.
    processState().cache.clear();
}
