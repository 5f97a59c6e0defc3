#pragma once

// What the stand-in servers share around their SQLite files and their routes: opening and
// setting up a database, running a script, a base path in its one form, and integer fields.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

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

/// The base path beginning and ending with "/" ("api" and "/api" give "/api/").
std::string normalizedBasePath(std::string basePath);
/// The whole text as a decimal integer; none for anything else (an empty text included).
std::optional<long long> parseInteger(std::string_view text);

} // namespace devserver
