/*
 * Keeps a model's objects in an SQLite file, answers fetches from it, and sorts store errors into
 * damaged-file and other cases. open() either creates every table, index and the recorded schema
 * text in one transaction, or checks that an existing file recorded the same schema text as the
 * model. insert, update and remove each call begin() first, so the first change opens a
 * transaction that stays open until commit() or rollback(). select turns a fetch request's
 * predicate and sort descriptors into SQL, runs it through a small cache of prepared statements,
 * and binds the predicate's values in placeholder order. Failures come back as ns::Error through
 * the optional out-pointer, while unknown keys and values that cannot be bound raise
 * ns::Exception.
 */
#include "coredata/SQLiteStore.h"

#include <sqlite3.h>

#include "coredata/CoreDataErrors.h"
#include "coredata/EntityDescription.h"
#include "coredata/FetchRequest.h"
#include "coredata/ManagedObjectModel.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"

namespace cd {

// A damaged file is recognised either by the code that open() gives it or by the SQLite code that
// storeError() records in userInfo.
bool isDamagedStoreFileError(const ns::Error& error)
{
    if (error.domain() != ns::kCocoaErrorDomain)
        return false;
    if (error.code() == kFileReadCorruptFileError)
        return true;
    ns::Value sqliteCode = error.userInfo().get(kSQLiteErrorDomainKey);
    if (!sqliteCode.isInteger())
        return false;
    // The extended codes (SQLITE_CORRUPT_INDEX, ...) keep the primary code in their low byte.
    const int64_t primary = sqliteCode.integerValue() & 0xFF;
    // An extended code such as SQLITE_CORRUPT_INDEX, 779 (11 | 3 << 8), masks to 11, which is
    // SQLITE_CORRUPT.
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

namespace detail {

namespace {

constexpr const char* kPrimaryKeyColumn = "\"_pk\"";
constexpr const char* kSchemaKey = "schema";

// Fetch statements kept at the most; beyond it the kept ones are dropped and prepared anew.
constexpr size_t kKeptSelects = 32;

// Embedded double quotes are doubled, so the name a"b becomes "a""b" and cannot end the identifier
// early.
std::string quoted(std::string_view name)
{
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"')
            text += '"';
    }
    return text + "\"";
}

const char* columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer32:
    case AttributeType::Boolean: return "INTEGER";
    case AttributeType::Double: return "REAL";
    case AttributeType::String: return "TEXT";
    }
    return "";
}

ns::Error storeError(int code, sqlite3* database, std::string_view what, const std::string& path)
{
    // Without a connection handle SQLite has no message to give, which happens when it could not
    // allocate one.
    std::string description = std::string(what) + " (" + path +
                              "): " + (database ? sqlite3_errmsg(database) : "out of memory");
    ns::Dictionary userInfo{{ns::kLocalizedDescriptionKey, description},
                            {ns::kFilePathErrorKey, path}};
    // The extended code is recorded only when there is a handle; isDamagedStoreFileError reads it
    // back.
    if (database)
        userInfo.set(kSQLiteErrorDomainKey,
                     static_cast<int64_t>(sqlite3_extended_errcode(database)));
    return ns::Error(ns::kCocoaErrorDomain, code, std::move(userInfo));
}

void report(std::optional<ns::Error>* error, ns::Error value)
{
    // A null out-pointer means the caller does not want the error.
    if (error)
        *error = std::move(value);
}

void bindValue(sqlite3_stmt* statement, int index, const ns::Value& value)
{
    // The checks run in this order: booleans bind as 0 or 1 before the integer test, and integers
    // bind as int64 before the general number test so that they keep full precision.
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away once the bind
    // returns.
    if (value.isNil())
        sqlite3_bind_null(statement, index);
    else if (value.isBool())
        sqlite3_bind_int(statement, index, value.asBool() ? 1 : 0);
    else if (value.isInteger())
        sqlite3_bind_int64(statement, index, value.integerValue());
    else if (value.isNumber())
        sqlite3_bind_double(statement, index, value.doubleValue());
    else if (const std::string* text = value.ifString())
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                          SQLITE_TRANSIENT);
    else
        throw ns::Exception("NSInvalidArgumentException",
                            "the object store cannot compare with " + value.description());
}

ns::Value columnValue(sqlite3_stmt* statement, int column, AttributeType type)
{
    // SQL NULL always comes back as nil, whatever the attribute's type.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return ns::Value();
    switch (type) {
    case AttributeType::Integer32:
        // The stored 64-bit value is narrowed to the attribute's 32 bits.
        return ns::Value(static_cast<int32_t>(sqlite3_column_int64(statement, column)));
    case AttributeType::Double: return ns::Value(sqlite3_column_double(statement, column));
    case AttributeType::Boolean: return ns::Value(sqlite3_column_int64(statement, column) != 0);
    case AttributeType::String: {
        // The byte count is asked for after the text, and the string is built from that count
        // rather than from the nul terminator.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return ns::Value(
            std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column))));
    }
    }
    return ns::Value();
}

size_t attributeIndex(const EntityDescription& entity, std::string_view key)
{
    auto index = entity.indexOfAttribute(key);
    if (!index)
        throw ns::Exception("NSInvalidArgumentException", "keypath " + std::string(key) +
                                                              " not found in entity " +
                                                              entity.name());
    return *index;
}

std::string columnList(const EntityDescription& entity)
{
    std::string columns;
    for (const auto& attribute : entity.attributes())
        columns += (columns.empty() ? "" : ", ") + quoted(attribute.name);
    return columns;
}

std::string comparisonSQL(const std::string& column, const Predicate::Comparison& comparison,
                          bool* bindsValue)
{
    using Op = Predicate::Operator;
    *bindsValue = false;
    // In SQL, "= NULL" never holds, so equality with nil becomes IS NULL. Ordering or CONTAINS
    // against nil becomes "0", which matches no row, and no value is bound for it.
    if (comparison.value.isNil()) {
        if (comparison.op == Op::Equal)
            return column + " IS NULL";
        if (comparison.op == Op::NotEqual)
            return column + " IS NOT NULL";
        return "0";
    }
    *bindsValue = true;
    switch (comparison.op) {
    case Op::Equal: return column + " = ?";
    case Op::NotEqual: return column + " <> ?";
    case Op::Less: return column + " < ?";
    case Op::LessOrEqual: return column + " <= ?";
    case Op::Greater: return column + " > ?";
    case Op::GreaterOrEqual: return column + " >= ?";
    // instr() compares bytes, so the test is case-sensitive, as the platform's CONTAINS.
    case Op::Contains: return "instr(" + column + ", ?) > 0";
    }
    return "0";
}

// "CREATE INDEX IF NOT EXISTS" for every indexed attribute of the model; "" when none is.
std::string indexSQL(const ManagedObjectModel& model)
{
    std::string sql;
    for (const auto& entity : model.entities()) {
        for (const auto& attribute : entity->attributes()) {
            // IF NOT EXISTS makes it harmless to run this again when each existing file is opened.
            // The index is named entity_attribute_index.
            if (attribute.indexed)
                sql += "CREATE INDEX IF NOT EXISTS " +
                       quoted(entity->name() + "_" + attribute.name + "_index") + " ON " +
                       quoted(entity->name()) + " (" + quoted(attribute.name) + ");";
        }
    }
    return sql;
}

} // namespace

// Key is private, so only members can name it; outside code therefore has to make stores through
// open().
SQLiteStore::SQLiteStore(Key, std::string path, std::shared_ptr<const ManagedObjectModel> model)
    : m_path(std::move(path)), m_model(std::move(model))
{}

void SQLiteStore::StatementFinalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

SQLiteStore::~SQLiteStore()
{
    // Changes never saved are dropped, as they are with the context that held them.
    rollback();
    // Finalizing the kept statements before sqlite3_close_v2 lets the connection close at once
    // instead of waiting for them to be finalized.
    m_selects.clear();
    sqlite3_close_v2(m_database);
}

std::unique_ptr<SQLiteStore> SQLiteStore::open(const std::string& path,
                                               std::shared_ptr<const ManagedObjectModel> model,
                                               std::optional<ns::Error>* error)
{
    // The store is built first so that its destructor rolls back and closes the connection on
    // every early return below.
    auto store = std::make_unique<SQLiteStore>(Key{}, path, std::move(model));
    int result = sqlite3_open_v2(path.c_str(), &store->m_database,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        report(error, storeError(kPersistentStoreOpenError, store->m_database,
                                 "The store cannot be opened", path));
        return nullptr;
    }
    sqlite3* database = store->m_database;
    // A file that is not a database fails at its first read.
    auto failedRead = [&](std::string_view what) {
        int code = sqlite3_errcode(database);
        bool corrupt = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
        report(error, storeError(corrupt ? kFileReadCorruptFileError : kPersistentStoreOpenError,
                                 database, what, path));
        return nullptr;
    };
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr) !=
        SQLITE_OK)
        return failedRead("The store file cannot be read");
    Statement tables(raw);
    if (sqlite3_step(tables.get()) != SQLITE_ROW)
        return failedRead("The store file cannot be read");
    // A file with no schema entries at all, including a new file, is taken as empty and gets the
    // model's tables.
    const bool empty = sqlite3_column_int64(tables.get(), 0) == 0;
    // The count statement is finalized before any table is made, so no read statement is left
    // pending on the connection.
    tables.reset();
    const std::string schema = store->model().schemaDescription();

    if (empty) {
        std::string sql = "BEGIN; CREATE TABLE \"_metadata\" (key TEXT PRIMARY KEY, value TEXT);";
        for (const auto& entity : store->model().entities()) {
            // Each entity gets a "_pk" INTEGER PRIMARY KEY, which SQLite makes the rowid, followed
            // by one typed column per attribute in the model's order.
            sql += "CREATE TABLE " + quoted(entity->name()) + " (" + kPrimaryKeyColumn +
                   " INTEGER PRIMARY KEY";
            for (const auto& attribute : entity->attributes())
                sql += ", " + quoted(attribute.name) + " " + columnType(attribute.type);
            sql += ");";
        }
        sql += indexSQL(store->model());
        Statement insert;
        // The tables and the schema text are written together, or not at all.
        bool made = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_prepare_v2(database, "INSERT INTO \"_metadata\" VALUES (?, ?)", -1,
                                       &raw, nullptr) == SQLITE_OK;
        if (made) {
            insert.reset(raw);
            sqlite3_bind_text(insert.get(), 1, kSchemaKey, -1, SQLITE_STATIC);
            // The schema text is copied into SQLite because this local string does not outlive the
            // statement's use.
            sqlite3_bind_text(insert.get(), 2, schema.c_str(), -1, SQLITE_TRANSIENT);
            made = sqlite3_step(insert.get()) == SQLITE_DONE &&
                   sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        if (!made) {
            report(error, storeError(kPersistentStoreOpenError, database,
                                     "The store's tables cannot be made", path));
            // Undoes whatever the BEGIN above already made, so a failed create leaves no
            // half-built tables behind.
            store->rollback();
            return nullptr;
        }
        return store;
    }

    // Stays empty when there is no "_metadata" table or no schema row. Such a file then differs
    // from the model and is refused as made for another model.
    std::optional<std::string> recorded;
    if (sqlite3_prepare_v2(database, "SELECT value FROM \"_metadata\" WHERE key = ?", -1, &raw,
                           nullptr) == SQLITE_OK) {
        Statement query(raw);
        sqlite3_bind_text(query.get(), 1, kSchemaKey, -1, SQLITE_STATIC);
        if (sqlite3_step(query.get()) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0));
            recorded = text ? text : "";
        }
    }
    if (recorded != schema) {
        report(error,
               ns::Error(ns::kCocoaErrorDomain, kPersistentStoreIncompatibleVersionHashError,
                         ns::Dictionary{{ns::kLocalizedDescriptionKey,
                                         "The store (" + path + ") was made for another model"},
                                        {ns::kFilePathErrorKey, path}}));
        return nullptr;
    }
    // A file made before an index was asked for gets it now, rows and all. Without it the
    // store still answers every fetch, only slower, so a file that cannot take it (read-only)
    // is kept as it is.
    if (const std::string indexes = indexSQL(store->model()); !indexes.empty())
        sqlite3_exec(database, indexes.c_str(), nullptr, nullptr, nullptr);
    return store;
}

bool SQLiteStore::inTransaction() const
{
    // SQLite leaves autocommit mode only while an explicit BEGIN is open.
    return sqlite3_get_autocommit(m_database) == 0;
}

bool SQLiteStore::begin(std::optional<ns::Error>* error)
{
    // Only the first change opens the transaction; later ones join it.
    if (inTransaction())
        return true;
    if (sqlite3_exec(m_database, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    report(error, storeError(kSQLiteError, m_database, "A change cannot begin", m_path));
    return false;
}

std::optional<int64_t> SQLiteStore::insert(const EntityDescription& entity,
                                           const std::vector<ns::Value>& values,
                                           std::optional<ns::Error>* error)
{
    if (!begin(error))
        return std::nullopt;
    std::string sql = "INSERT INTO " + quoted(entity.name());
    // An entity with no attributes cannot use an empty column list, so the row takes its default
    // values and only "_pk" is assigned.
    if (entity.attributes().empty()) {
        sql += " DEFAULT VALUES";
    } else {
        sql += " (" + columnList(entity) + ") VALUES (";
        for (size_t i = 0; i < entity.attributes().size(); ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be inserted", m_path));
        return std::nullopt;
    }
    Statement statement(raw);
    for (size_t i = 0; i < entity.attributes().size(); ++i)
        bindValue(statement.get(), static_cast<int>(i + 1),
                  i < values.size() ? values[i] : ns::Value());
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be inserted", m_path));
        return std::nullopt;
    }
    // Since "_pk" is the rowid, the last inserted rowid is the new row's key.
    return sqlite3_last_insert_rowid(m_database);
}

bool SQLiteStore::update(const EntityDescription& entity, int64_t primaryKey, size_t attribute,
                         const ns::Value& value, std::optional<ns::Error>* error)
{
    if (!begin(error))
        return false;
    std::string sql = "UPDATE " + quoted(entity.name()) + " SET " +
                      quoted(entity.attributes().at(attribute).name) + " = ? WHERE " +
                      kPrimaryKeyColumn + " = ?";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be changed", m_path));
        return false;
    }
    Statement statement(raw);
    bindValue(statement.get(), 1, value);
    sqlite3_bind_int64(statement.get(), 2, primaryKey);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be changed", m_path));
        return false;
    }
    return true;
}

bool SQLiteStore::remove(const EntityDescription& entity, int64_t primaryKey,
                         std::optional<ns::Error>* error)
{
    if (!begin(error))
        return false;
    std::string sql =
        "DELETE FROM " + quoted(entity.name()) + " WHERE " + kPrimaryKeyColumn + " = ?";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be deleted", m_path));
        return false;
    }
    Statement statement(raw);
    // As with update, deleting a key that no row has succeeds without changing anything.
    sqlite3_bind_int64(statement.get(), 1, primaryKey);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) {
        report(error, storeError(kSQLiteError, m_database, "An object cannot be deleted", m_path));
        return false;
    }
    return true;
}

std::optional<std::vector<SQLiteStore::Row>> SQLiteStore::select(const EntityDescription& entity,
                                                                 const FetchRequest& request,
                                                                 std::optional<ns::Error>* error)
{
    std::string sql = std::string("SELECT ") + kPrimaryKeyColumn;
    if (!entity.attributes().empty())
        sql += ", " + columnList(entity);
    sql += " FROM " + quoted(entity.name());
    // The entries point into the request's predicate, which outlives this call, in the order their
    // placeholders appear in the SQL.
    std::vector<const ns::Value*> bound;
    if (const auto& predicate = request.predicate()) {
        std::string where;
        for (const auto& comparison : predicate->comparisons()) {
            size_t index = attributeIndex(entity, comparison.key);
            bool bindsValue = false;
            where +=
                (where.empty() ? "" : " AND ") +
                comparisonSQL(quoted(entity.attributes()[index].name), comparison, &bindsValue);
            if (bindsValue)
                bound.push_back(&comparison.value);
        }
        if (!where.empty())
            sql += " WHERE " + where;
    }
    sql += " ORDER BY ";
    for (const auto& descriptor : request.sortDescriptors()) {
        size_t index = attributeIndex(entity, descriptor.key);
        // Each descriptor ends with ", " because "_pk" always follows, so the ORDER BY clause is
        // never left dangling.
        sql +=
            quoted(entity.attributes()[index].name) + (descriptor.ascending ? " ASC, " : " DESC, ");
    }
    // Rows that compare equal keep the order they were stored in.
    sql += kPrimaryKeyColumn;
    // A limit of zero or less fetches every row. The limit is part of the SQL text, so each
    // distinct limit gets its own kept statement, while changing only the argument values reuses
    // one.
    if (request.fetchLimit() > 0)
        sql += " LIMIT " + std::to_string(request.fetchLimit());

    sqlite3_stmt* statement = selectStatement(sql);
    if (!statement) {
        report(error, storeError(kSQLiteError, m_database, "A fetch failed", m_path));
        return std::nullopt;
    }
    // A kept statement is put back for its next use however this one ends, a bind that raises
    // included, so that it holds no read lock and no value of this fetch.
    struct Done {
        sqlite3_stmt* statement;
        ~Done()
        {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } done{statement};
    for (size_t i = 0; i < bound.size(); ++i)
        bindValue(statement, static_cast<int>(i + 1), *bound[i]);
    std::vector<Row> rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.primaryKey = sqlite3_column_int64(statement, 0);
        row.values.reserve(entity.attributes().size());
        // Column 0 holds "_pk", so attribute i is read from column i + 1.
        for (size_t i = 0; i < entity.attributes().size(); ++i)
            row.values.push_back(
                columnValue(statement, static_cast<int>(i + 1), entity.attributes()[i].type));
        rows.push_back(std::move(row));
    }
    if (result != SQLITE_DONE) {
        report(error, storeError(kSQLiteError, m_database, "A fetch failed", m_path));
        return std::nullopt;
    }
    return rows;
}

sqlite3_stmt* SQLiteStore::selectStatement(const std::string& sql)
{
    // The full SQL text is the cache key, and the values are bound separately, so fetches that
    // differ only in their arguments share one statement.
    if (auto kept = m_selects.find(sql); kept != m_selects.end())
        return kept->second.get();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        // SQLite may set raw to null on failure, and finalizing null does nothing.
        sqlite3_finalize(raw);
        return nullptr;
    }
    // When the cache is full, every kept statement is finalized rather than only the oldest one:
    // the 33rd distinct query clears the 32 kept ones and becomes the only entry.
    if (m_selects.size() >= kKeptSelects)
        m_selects.clear();
    return m_selects.emplace(sql, Statement(raw)).first->second.get();
}

std::optional<std::vector<ns::Value>> SQLiteStore::row(const EntityDescription& entity,
                                                       int64_t primaryKey)
{
    std::string sql = std::string("SELECT ") + kPrimaryKeyColumn;
    if (!entity.attributes().empty())
        sql += ", " + columnList(entity);
    sql += " FROM " + quoted(entity.name()) + " WHERE " + kPrimaryKeyColumn + " = ?";
    sqlite3_stmt* raw = nullptr;
    // No error is reported: a query that fails and a missing row both come back as none.
    if (sqlite3_prepare_v2(m_database, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    Statement statement(raw);
    sqlite3_bind_int64(statement.get(), 1, primaryKey);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    std::vector<ns::Value> values;
    for (size_t i = 0; i < entity.attributes().size(); ++i)
        values.push_back(
            columnValue(statement.get(), static_cast<int>(i + 1), entity.attributes()[i].type));
    return values;
}

bool SQLiteStore::commit(std::optional<ns::Error>* error)
{
    // With no open transaction there is nothing to save, which counts as success.
    if (!inTransaction())
        return true;
    if (sqlite3_exec(m_database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    report(error, storeError(kPersistentStoreSaveError, m_database, "The changes cannot be saved",
                             m_path));
    return false;
}

void SQLiteStore::rollback()
{
    // Only an open transaction is rolled back, so this is safe to call more than once, as the
    // destructor and open() do; its result is not checked.
    if (inTransaction())
        sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace detail

} // namespace cd
