/*
 * Builds fixture SQLite databases for the legacy store from SQL files in the source tree, makes an
 * empty sandbox folder the main bundle, and captures log lines. readSourceFile locates the schema
 * files, writeDatabase replaces any file at the path and runs the whole SQL in one call, and
 * openLegacyDatabase chains the two and opens the result through DBService. LogCapture replaces
 * the global log sink with one that appends to shared state, and restores the previous sink when
 * it is destroyed.
 */
#include "support/LegacyDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/DBService.h"
#include "foundation/Bundle.h"
#include "foundation/Data.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Sandbox.h"

namespace legacytest {

namespace {

std::string readSourceFile(const std::string& relativePath)
{
    // An empty QUORVANE_SOURCE_DIR counts as unset and falls back to the compiled-in repository
    // path.
    const char* source = std::getenv("QUORVANE_SOURCE_DIR");
    const std::string path =
        std::string(source && *source ? source : QUORVANE_REPOSITORY_DIR) + "/" + relativePath;
    std::optional<ns::Data> contents = ns::FileManager::defaultManager().contentsAtPath(path);
    // A non-fatal check: the test is marked failed, and an empty string comes back so the caller
    // can go on.
    EXPECT_TRUE(contents) << "cannot read " << path;
    return contents ? std::string(contents->bytes(), contents->bytes() + contents->length())
                    : std::string();
}

} // namespace

std::string legacySchema()
{
    return readSourceFile("resources/db/DeruraZedo.sql");
}

std::string countrySchema()
{
    return readSourceFile("resources/db/country.sql");
}

bool writeDatabase(const std::string& path, std::string_view sql)
{
    ns::FileManager& files = ns::FileManager::defaultManager();
    // Creates the parent folder and deletes an old file, so rows from an earlier test never
    // remain.
    files.createDirectoryAtPath(ns::path::deletingLastPathComponent(path), true);
    if (files.fileExistsAtPath(path))
        files.removeItemAtPath(path);
    sqlite3* database = nullptr;
    bool written = sqlite3_open(path.c_str(), &database) == SQLITE_OK;
    char* message = nullptr;
    if (written &&
        sqlite3_exec(database, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        ADD_FAILURE() << "fixture SQL for " << path << " failed: " << (message ? message : "");
        written = false;
    }
    // sqlite3_free and sqlite3_close accept null, so the cleanup runs on every path, including a
    // failed open.
    sqlite3_free(message);
    sqlite3_close(database);
    return written;
}

std::string useEmptyBundle()
{
    const std::string bundle =
        ns::path::appendingPathComponent(ns::Sandbox::temporaryDirectory(), "Bundle");
    ns::FileManager::defaultManager().createDirectoryAtPath(bundle, true);
    ns::Bundle::setMainBundlePath(bundle);
    return bundle;
}

bool openLegacyDatabase(std::string_view rows)
{
    const std::string path =
        ns::path::appendingPathComponent(ns::Sandbox::documentsDirectory(), "DeruraZedo.db");
    // The rows come after the schema, so their inserts run once the tables exist.
    if (!writeDatabase(path, legacySchema() + std::string(rows)))
        return false;
    // A fresh DBService opens the file just written; the answer is openDB's result.
    DBService store;
    store.initializeDB();
    return store.openDB();
}

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    ns::LogSink previous;
};

LogCapture::LogCapture() : m_state(std::make_shared<State>())
{
    // The sink captures the shared state and locks it, since log lines can arrive from other
    // threads.
    m_state->previous = ns::setLogSink([state = m_state](std::string_view line) {
        std::lock_guard lock(state->mutex);
        state->lines.emplace_back(line);
    });
}

LogCapture::~LogCapture()
{
    ns::setLogSink(m_state->previous);
}

// Copies the lines under the lock, so callers iterate without holding it.
std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

// Needs an exact whole-line match, unlike the substring search in the location tests.
bool LogCapture::contains(std::string_view line) const
{
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

} // namespace legacytest
