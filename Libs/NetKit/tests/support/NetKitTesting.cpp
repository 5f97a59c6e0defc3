/*
 * Supports the NetKit tests with a JSON-typed operation class that is defined once, a
 * mutex-guarded log of success and failure callbacks, and a completion watcher. A test wraps an
 * operation with watchCompletion before it runs and passes the CallbackLog blocks. It then calls
 * waitForCompletion and reads the log, whose readers take the same mutex the callbacks write
 * under.
 */
#include "support/NetKitTesting.h"

#include "Libs/NetKit/NKOperationClass.h"
#include "foundation/MainThread.h"
#include "foundation/Testing.h"
#include "testmain/Testing.h"

namespace netkit_testing {

const NKOperationClass& JSONishOperation::classObject()
{
    // A function-local static, so the class is defined only on the first call, even when threads
    // race, and every later call returns the same reference.
    static const NKOperationClass& operationClass = []() -> const NKOperationClass& {
        NKOperationClass::Definition definition;
        definition.name = "JSONishOperation";
        definition.superclass = &NKHTTPRequestOperation::classObject();
        definition.make =
            [](const ns::URLRequest& request) -> std::shared_ptr<NKURLConnectionOperation> {
            return std::make_shared<JSONishOperation>(request);
        };
        definition.acceptableContentTypes =
            std::optional<std::set<std::string>>({"application/json"});
        return NKOperationClass::define(std::move(definition));
    }();
    return operationClass;
}

// The block captures this, so the log must outlive every operation that holds the block.
NKHTTPRequestOperation::SuccessBlock CallbackLog::success()
{
    return [this](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Value& object) {
        std::lock_guard lock(m_mutex);
        ++m_successes;
        // Each callback of either kind appends one thread and one main-thread flag, so the two
        // vectors always have the same length.
        m_threads.push_back(std::this_thread::get_id());
        m_onMain.push_back(ns::isMainThread());
        m_lastObject = object;
    };
}

NKHTTPRequestOperation::FailureBlock CallbackLog::failure()
{
    return [this](const std::shared_ptr<NKHTTPRequestOperation>&, const ns::Error& error) {
        std::lock_guard lock(m_mutex);
        ++m_failures;
        m_threads.push_back(std::this_thread::get_id());
        m_onMain.push_back(ns::isMainThread());
        m_lastError = error;
    };
}

int CallbackLog::successes() const
{
    std::lock_guard lock(m_mutex);
    return m_successes;
}

int CallbackLog::failures() const
{
    std::lock_guard lock(m_mutex);
    return m_failures;
}

// With no callback recorded the loop never runs and the answer is true, so check calls() to tell
// that case apart.
bool CallbackLog::allOnMainThread() const
{
    std::lock_guard lock(m_mutex);
    for (bool onMain : m_onMain) {
        if (!onMain)
            return false;
    }
    return true;
}

std::vector<std::thread::id> CallbackLog::threads() const
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

ns::Value CallbackLog::lastObject() const
{
    std::lock_guard lock(m_mutex);
    return m_lastObject;
}

std::optional<ns::Error> CallbackLog::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

std::shared_ptr<std::atomic<bool>>
watchCompletion(const std::shared_ptr<NKURLConnectionOperation>& operation)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // The current block is kept and chained, so this must happen before the operation runs its
    // completion block.
    auto original = operation->completionBlock();
    operation->setCompletionBlock([original, ran] {
        if (original)
            original();
        // The flag is set after the original block runs, so a waiter that sees true also sees what
        // the original did and queued.
        ran->store(true);
    });
    return ran;
}

void waitForCompletion(const std::shared_ptr<std::atomic<bool>>& ran)
{
    ns::testing::runMainLoopUntil([&] { return ran->load(); });
    // Runs main-queue work that the completion block dispatched, such as callbacks, which waiting
    // on the flag alone would miss.
    ns::testing::drainMainLoop();
}

std::string alphabetBody(size_t length)
{
    // For example, length 28 gives "abcdefghijklmnopqrstuvwxyzab": the fill letter is overwritten
    // at every index.
    std::string body(length, 'a');
    for (size_t i = 0; i < length; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

} // namespace netkit_testing
