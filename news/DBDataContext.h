#pragma once

// DBDataContext wraps the news store's one context in begin, commit and rollback. Changes are
// collected in the context anyway, so beginning only notes that a transaction runs; commit saves
// and raises ns::Exception named "Exception" (the save error's description as reason) when the
// save fails; rollback drops every change not yet saved. It also keeps the first error of the
// store that says its file is damaged, until the store is made anew with the next context.

#include <memory>
#include <optional>

#include "foundation/Error.h"

namespace cd {
class ManagedObjectContext;
}

class DBDataContext {
public:
    /// The name of the exception a failed commit raises.
    static constexpr const char* kCommitExceptionName = "Exception";

    /// The one instance, made on first use with DataHelper's context.
    static std::shared_ptr<DBDataContext> sharedInstance();
    DBDataContext();

    bool isTransaction() const { return m_isTransaction; }
    const std::shared_ptr<cd::ManagedObjectContext>& managedObjectContext() const
    {
        return m_managedObjectContext;
    }

    void beginTransaction();
    void commit();
    void rollback();

    /// Keeps `error` when it says the store's file is damaged (the first such one).
    void noteStoreError(const std::optional<ns::Error>& error);
    /// The damage noted since the store was last made, taken.
    std::optional<ns::Error> takeDamage();
    /// Drops what the context holds, has the store made anew after `damage`, and takes the new
    /// store's context; false (the context kept) when the store was made anew once already in
    /// this run.
    bool remakeStore(const ns::Error& damage);

private:
    bool m_isTransaction = false;
    std::shared_ptr<cd::ManagedObjectContext> m_managedObjectContext;
    std::optional<ns::Error> m_damage;
};
