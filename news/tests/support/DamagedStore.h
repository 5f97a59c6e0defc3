#pragma once

// A news store file damaged as a disk or a crash of the past damages one: the pages of its
// article table and of the table's indexes overwritten, the schema and the model's record intact,
// so that the file still opens and fails only when an article is read or written.

#include <string>

namespace ns::testing {
class LogCapture;
}

namespace newstest {

/// Overwrites the article pages of the store file at `path` and marks the file changed, so that
/// a connection that has it open reads the damage too. False (with nothing changed) when the
/// file does not hold the article table.
bool overwriteArticlePages(const std::string& path);

/// How many times `log` says the store was found damaged and made anew.
long storeMadeAnewNotes(const ns::testing::LogCapture& log);

} // namespace newstest
