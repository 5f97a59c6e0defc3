#pragma once

// What the stand-in servers share around their SQLite files and their routes: opening and
// setting up a database, running a script, prepared statements and transactions, a base path in
// its one form, and integer fields.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

struct DatabaseClose {
    void operator()(sqlite3* database) const;
};
using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseClose>;

/// Opens (or creates) the SQLite file at `path` (":memory:" for a database kept in memory),
/// lets it wait up to 5 s for another connection's lock (a second demo may hold the file), and
/// runs `schema`. Throws std::runtime_error "<who>: cannot open the database <path>: <reason>",
/// or "<who>: SQLite failed: <reason> (database <path>)" when the schema fails.
DatabaseHandle openDatabase(const std::string& path, std::string_view schema, std::string_view who);
/// Runs the SQL statements; throws std::runtime_error "<who>: SQLite failed: <reason>".
void executeScript(sqlite3* database, const std::string& sql, std::string_view who);

/// One prepared statement; failures throw std::runtime_error "<who>: SQLite <step> failed:
/// <reason>".
class Statement {
public:
    Statement(sqlite3* database, const std::string& sql, std::string_view who = "devserver");
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, long long value);
    /// Binds the number, or null when there is none.
    Statement& bind(int index, std::optional<long long> value);
    /// Binds the text, or null when there is none.
    Statement& bindText(int index, const std::optional<std::string>& text);

    /// Runs the statement to its next row; answers whether there is one.
    bool step();

    long long integer(int column) const;
    std::optional<long long> optionalInteger(int column) const;
    /// The column's text; "" for null.
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    void check(int result) const;
    [[noreturn]] void fail(const char* step) const;

    sqlite3* m_database;
    std::string m_who;
    sqlite3_stmt* m_statement = nullptr;
};

/// BEGIN IMMEDIATE at construction; commit() commits, and leaving without it rolls back, so a
/// change is stored whole or not at all.
class Transaction {
public:
    explicit Transaction(sqlite3* database, std::string_view who = "devserver");
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* m_database;
    std::string m_who;
    bool m_committed = false;
};

/// The base path beginning and ending with "/" ("api" and "/api" give "/api/").
std::string normalizedBasePath(std::string basePath);
/// The whole text as a decimal integer; none for anything else (an empty text included).
std::optional<long long> parseInteger(std::string_view text);

} // namespace devserver
