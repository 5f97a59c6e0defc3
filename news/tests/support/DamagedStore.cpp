#include "support/DamagedStore.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include <sqlite3.h>

#include "testmain/LogCapture.h"

namespace newstest {

bool overwriteArticlePages(const std::string& path)
{
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return false;
    }
    std::vector<int64_t> pages;
    int64_t pageSize = 0;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(database,
                           "SELECT rootpage FROM sqlite_master WHERE tbl_name = 'NewsEntity'", -1,
                           &query, nullptr) == SQLITE_OK) {
        while (sqlite3_step(query) == SQLITE_ROW)
            pages.push_back(sqlite3_column_int64(query, 0));
    }
    sqlite3_finalize(query);
    if (sqlite3_prepare_v2(database, "PRAGMA page_size", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW)
        pageSize = sqlite3_column_int64(query, 0);
    sqlite3_finalize(query);
    sqlite3_close(database);
    if (pages.empty() || pageSize <= 0)
        return false;

    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        return false;
    // A root page of 0xFF bytes is no page at all: every read through it finds the file malformed.
    const std::string garbage(static_cast<size_t>(pageSize), '\xFF');
    for (int64_t page : pages) {
        file.seekp((page - 1) * pageSize);
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // The file change counter (4 bytes at offset 24, big-endian): a connection that has the file
    // open drops the pages it keeps when it sees the counter move, as after another writer.
    unsigned char counter[4];
    file.seekg(24);
    file.read(reinterpret_cast<char*>(counter), 4);
    for (int index = 3; index >= 0 && ++counter[index] == 0; --index) {
    }
    file.seekp(24);
    file.write(reinterpret_cast<const char*>(counter), 4);
    return static_cast<bool>(file);
}

long storeMadeAnewNotes(const ns::testing::LogCapture& log)
{
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("The news store is damaged, so it is made anew: ");
    });
}

} // namespace newstest
