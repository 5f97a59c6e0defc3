#pragma once

// DBDataContext wraps the news store's one context in begin, commit and rollback. Changes are
// collected in the context anyway, so beginning only notes that a transaction runs; commit saves
// and raises ns::Exception named "Exception" (the save error's description as reason) when the
// save fails; rollback drops every change not yet saved.

#include <memory>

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

private:
    bool m_isTransaction = false;
    std::shared_ptr<cd::ManagedObjectContext> m_managedObjectContext;
};
