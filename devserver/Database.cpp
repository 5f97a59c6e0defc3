/*
 * Wraps the SQLite C API for the servers: opening a database with its schema, running scripts,
 * prepared statements with chained binds and typed column reads, and scoped write transactions,
 * plus two small text helpers. Each SQLite failure throws std::runtime_error that begins with the
 * caller's `who` label. A Statement is prepared, bound, then stepped until it reports no more
 * rows, and its columns are read only after a step returned true. A Transaction rolls back when it
 * leaves scope uncommitted.
 */
#include "devserver/Database.h"

#include <charconv>
#include <stdexcept>

#include <sqlite3.h>

namespace devserver {

void DatabaseClose::operator()(sqlite3* database) const
{
    sqlite3_close_v2(database);
}

DatabaseHandle openDatabase(const std::string& path, std::string_view schema, std::string_view who)
{
    sqlite3* opened = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Wrapping the handle before the check means a handle SQLite returns on failure is still
    // closed when the throw unwinds.
    DatabaseHandle database(opened);
    if (result != SQLITE_OK) {
        throw std::runtime_error(std::string(who) + ": cannot open the database " + path + ": " +
                                 (opened ? sqlite3_errmsg(opened) : sqlite3_errstr(result)));
    }
    // Waits up to 5000 ms on a locked database instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(opened, 5000);
    try {
        executeScript(opened, std::string(schema), who);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + " (database " + path + ")");
    }
    return database;
}

void executeScript(sqlite3* database, const std::string& sql, std::string_view who)
{
    char* message = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // When sqlite3_exec leaves no message, the connection's own error text is used instead.
        std::string reason = message ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw std::runtime_error(std::string(who) + ": SQLite failed: " + reason);
    }
}

Statement::Statement(sqlite3* database, const std::string& sql, std::string_view who)
    : m_database(database), m_who(who)
{
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &m_statement, nullptr) != SQLITE_OK)
        fail("prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the call.
Statement& Statement::bind(int index, std::string_view text)
{
    // An empty view may have no data at all, which SQLite would bind as null.
    check(sqlite3_bind_text(m_statement, index, text.data() ? text.data() : "",
                            static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(int index, long long value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::optional<long long> value)
{
    check(value ? sqlite3_bind_int64(m_statement, index, *value)
                : sqlite3_bind_null(m_statement, index));
    return *this;
}

Statement& Statement::bindText(int index, const std::optional<std::string>& text)
{
    check(text ? sqlite3_bind_text(m_statement, index, text->data(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT)
               : sqlite3_bind_null(m_statement, index));
    return *this;
}

// Returns true while a row is ready to read and false once the statement is done. Any other result
// throws.
bool Statement::step()
{
    int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        fail("step");
    return false;
}

long long Statement::integer(int column) const
{
    // A null column reads as 0 here. Use optionalInteger to tell null apart.
    return sqlite3_column_int64(m_statement, column);
}

std::optional<long long> Statement::optionalInteger(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

std::string Statement::text(int column) const
{
    return optionalText(column).value_or("");
}

std::optional<std::string> Statement::optionalText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    if (!text)
        return std::nullopt;
    // The length comes from sqlite3_column_bytes, read after the text, so embedded zero bytes are
    // kept.
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_statement, column)));
}

void Statement::check(int result) const
{
    if (result != SQLITE_OK)
        fail("bind");
}

void Statement::fail(const char* step) const
{
    throw std::runtime_error(m_who + ": SQLite " + step + " failed: " + sqlite3_errmsg(m_database));
}

Transaction::Transaction(sqlite3* database, std::string_view who) : m_database(database), m_who(who)
{
    // IMMEDIATE takes the write lock at the start, so later writes inside the transaction do not
    // meet a lock another writer took after it began.
    executeScript(database, "BEGIN IMMEDIATE", m_who);
}

Transaction::~Transaction()
{
    // Rollback errors are ignored, because a destructor must not throw.
    if (!m_committed)
        sqlite3_exec(m_database, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    executeScript(m_database, "COMMIT", m_who);
    // This is set only after COMMIT succeeded. When COMMIT throws, the destructor still rolls
    // back.
    m_committed = true;
}

std::string normalizedBasePath(std::string basePath)
{
    // For example, "api" becomes "/api/", and "" becomes "/" because the trailing check then sees
    // the added slash.
    if (basePath.empty() || basePath.front() != '/')
        basePath.insert(basePath.begin(), '/');
    if (basePath.back() != '/')
        basePath += '/';
    return basePath;
}

std::optional<long long> parseInteger(std::string_view text)
{
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number. "12a", "", "+5" and values beyond long long all give
    // none, while "-3" gives -3.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace devserver
