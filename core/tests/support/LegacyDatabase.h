#pragma once

// Fixture databases of the legacy store, built from SQL by the tests themselves: the shipped
// schema (resources/db/DeruraZedo.sql) plus a few readable rows, written where the bundle or the
// app's Documents keep them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace legacytest {

/// The SQL of the shipped base database (the repository's resources/db/DeruraZedo.sql).
std::string legacySchema();
/// The SQL of the shipped country table (resources/db/country.sql).
std::string countrySchema();

/// Creates the database file at `path` (its folder too) by running `sql`; fails the test and
/// answers false when the SQL does not run.
bool writeDatabase(const std::string& path, std::string_view sql);

/// Makes an empty folder in the sandbox and makes it the main bundle; answers its path.
std::string useEmptyBundle();

/// Writes Documents/DeruraZedo.db from the shipped schema and `rows`, and opens it as the legacy
/// store's main database.
bool openLegacyDatabase(std::string_view rows);

/// Collects the log's lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace legacytest
