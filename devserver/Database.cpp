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
    DatabaseHandle database(opened);
    if (result != SQLITE_OK) {
        throw std::runtime_error(std::string(who) + ": cannot open the database " + path + ": " +
                                 (opened ? sqlite3_errmsg(opened) : sqlite3_errstr(result)));
    }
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
        std::string reason = message ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        throw std::runtime_error(std::string(who) + ": SQLite failed: " + reason);
    }
}

std::string normalizedBasePath(std::string basePath)
{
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
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace devserver
