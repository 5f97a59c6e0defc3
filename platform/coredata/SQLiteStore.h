#pragma once

// The SQLite file behind a persistent store coordinator (internal to the object store). One
// table per entity, one column per attribute and "_pk" as the row's key, an index per indexed
// attribute; the table "_metadata" records the model's schema text, so that a file made for
// another model is refused.
//
// Every change runs at once inside an SQL transaction that begins with the first change and
// stays open until commit() or rollback(): fetches see unsaved changes because they read through
// the same connection, and a rollback is the transaction's. Used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ns {
class Error;
}

namespace cd {

class EntityDescription;
class FetchRequest;
class ManagedObjectModel;

namespace detail {

class SQLiteStore {
    struct Key {};

public:
    struct Row {
        int64_t primaryKey = 0;
        std::vector<ns::Value> values;
    };

    /// Opens the file at `path` (made, with the model's tables, when missing or empty) and
    /// makes the indexes of the model's indexed attributes that the file lacks.
    /// Fails for a file that is not a database (kFileReadCorruptFileError), one made for
    /// another model (kPersistentStoreIncompatibleVersionHashError) or one that cannot be
    /// opened (kPersistentStoreOpenError).
    static std::unique_ptr<SQLiteStore> open(const std::string& path,
                                             std::shared_ptr<const ManagedObjectModel> model,
                                             std::optional<ns::Error>* error);
    SQLiteStore(Key, std::string path, std::shared_ptr<const ManagedObjectModel> model);
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    const std::string& path() const { return m_path; }
    const ManagedObjectModel& model() const { return *m_model; }
    /// Whether changes wait for commit() or rollback().
    bool inTransaction() const;

    /// Adds a row with these values (one per attribute); its key, or none and the error.
    std::optional<int64_t> insert(const EntityDescription& entity,
                                  const std::vector<ns::Value>& values,
                                  std::optional<ns::Error>* error);
    bool update(const EntityDescription& entity, int64_t primaryKey, size_t attribute,
                const ns::Value& value, std::optional<ns::Error>* error);
    bool remove(const EntityDescription& entity, int64_t primaryKey,
                std::optional<ns::Error>* error);
    /// The rows a fetch answers; none and the error when the query fails. A key the entity
    /// lacks raises ns::Exception "NSInvalidArgumentException".
    std::optional<std::vector<Row>> select(const EntityDescription& entity,
                                           const FetchRequest& request,
                                           std::optional<ns::Error>* error);
    /// The row's values as they stand now, or none when there is no such row.
    std::optional<std::vector<ns::Value>> row(const EntityDescription& entity, int64_t primaryKey);

    bool commit(std::optional<ns::Error>* error);
    void rollback();

private:
    struct StatementFinalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

    bool begin(std::optional<ns::Error>* error);
    /// The fetch statement of the text, prepared once and kept: a list reads the same few
    /// queries again and again. Null when it does not prepare.
    sqlite3_stmt* selectStatement(const std::string& sql);

    std::string m_path;
    std::shared_ptr<const ManagedObjectModel> m_model;
    sqlite3* m_database = nullptr;
    std::unordered_map<std::string, Statement> m_selects;
};

} // namespace detail

} // namespace cd
