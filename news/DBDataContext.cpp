/*
 * Keeps one process-wide context behind a mutex, made on first use from DataHelper's context and
 * dropped before each test. Commit saves that context and, on failure, notes any damaged-file
 * error before raising an exception; rollback discards unsaved changes. Noted damage stays until
 * takeDamage takes it or remakeStore succeeds, so a caller can decide after a failure whether to
 * rebuild the store.
 */
#include "news/DBDataContext.h"

#include <mutex>
#include <utility>

#include "coredata/CoreDataErrors.h"
#include "coredata/ManagedObjectContext.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/NoDestructor.h"
#include "foundation/TestHooks.h"
#include "news/DataHelper.h"

namespace {

struct SharedInstance {
    std::mutex mutex;
    std::shared_ptr<DBDataContext> instance;
};

SharedInstance& shared()
{
    static ns::NoDestructor<SharedInstance> holder;
    return *holder;
}

// Each test opens the store of its own sandbox.
[[maybe_unused]] const bool kResetRegistered = (ns::testing::registerPerTestReset([] {
                                                    std::lock_guard lock(shared().mutex);
                                                    shared().instance.reset();
                                                }),
                                                true);

} // namespace

std::shared_ptr<DBDataContext> DBDataContext::sharedInstance()
{
    // The lock ensures only one instance is made; a caller holding the returned pointer keeps its
    // instance alive across a test reset.
    std::lock_guard lock(shared().mutex);
    if (!shared().instance)
        shared().instance = std::make_shared<DBDataContext>();
    return shared().instance;
}

DBDataContext::DBDataContext()
    : m_managedObjectContext(DataHelper::sharedInstance()->managedObjectContext())
{}

void DBDataContext::beginTransaction()
{
    // commit and rollback leave this flag as it is.
    m_isTransaction = true;
}

void DBDataContext::commit()
{
    if (!m_managedObjectContext)
        throw ns::Exception(kCommitExceptionName, "The news store is not open.");
    std::optional<ns::Error> error;
    if (!m_managedObjectContext->save(&error)) {
        // Noted before the throw, so code that catches the exception can already call takeDamage.
        noteStoreError(error);
        throw ns::Exception(kCommitExceptionName, error ? error->localizedDescription() : "");
    }
}

void DBDataContext::rollback()
{
    if (m_managedObjectContext)
        m_managedObjectContext->rollback();
}

void DBDataContext::noteStoreError(const std::optional<ns::Error>& error)
{
    // Only the first damaged-file error is kept; later ones and other errors are ignored until the
    // damage is taken or the store is remade.
    if (!m_damage && error && cd::isDamagedStoreFileError(*error))
        m_damage = error;
}

std::optional<ns::Error> DBDataContext::takeDamage()
{
    return std::exchange(m_damage, std::nullopt);
}

bool DBDataContext::remakeStore(const ns::Error& damage)
{
    // Rolling back first keeps the old context's unsaved changes from lingering.
    rollback();
    auto helper = DataHelper::sharedInstance();
    if (!helper->remakeStore(damage))
        return false;
    m_managedObjectContext = helper->managedObjectContext();
    // The noted damage described the old file, so it is cleared with the new context.
    m_damage.reset();
    return true;
}
