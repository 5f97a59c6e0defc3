#pragma once

// Temporary files that outlive their writer. A write made atomic (a temporary file beside its
// target, renamed into place when whole) leaves its temporary file behind when the process is
// killed in between, and so does a request body the second HTTP library spooled to disk. Such
// files carry a mark of the process that made them, "<pid>.<token>" with a token random for
// each process, so that a sweep removes those of processes that have ended (and those of an
// earlier process that had this one's id) and never one that a running process still writes.
// The app sweeps its sandbox at start; the user-defaults store and the analytics client sweep
// beside their own files. Safe from any thread.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace ns {

/// This process's mark in the names of its temporary files: "<pid>.<token>".
std::string temporaryFileMark();

/// What the mark at the start of a name part says of the process that made the file.
enum class MarkedProcess {
    /// No mark followed by "-" starts the text.
    None,
    /// This process, or another process that runs now: the file may be in use.
    Running,
    /// A process that has ended, or an earlier process that had this one's id.
    Ended,
};
/// Reads the mark at the start of `text`: "<pid>.<token>-..." as this version writes it, or
/// "<pid>-..." as earlier versions did.
MarkedProcess markedProcess(std::string_view text);

/// Whether any process with the id runs now (a process this one may not signal does).
bool processIsRunning(pid_t process);

/// How far a sweep looks.
enum class SweepDepth { Folder, Tree };
/// Removes the regular files in `directory` (with Tree, in its folders too, without following
/// links) that `isLeftover` picks by name and status; answers how many went. Folders, links and
/// files that cannot be examined stay.
size_t removeLeftoverFiles(
    const std::string& directory, SweepDepth depth,
    const std::function<bool(std::string_view name, const struct stat& status)>& isLeftover);

/// A new, empty file beside the file at `path`, open for writing (close-on-exec) with the mode
/// of ordinary files (0644), for writing that file atomically: ".<name>.tmp-<mark>-XXXXXX".
struct TemporaryFile {
    std::string path;
    int fd = -1;
};
/// The file, or none with errno's value in `errorNumber`.
std::optional<TemporaryFile> createTemporaryFileBeside(const std::string& path, int* errorNumber);

/// Removes what atomic writes cut short left in `directory` (and, with Tree, in its folders):
/// temporary files of processes that have ended, and those of earlier versions (named without a
/// mark) once they are an hour old, when no write can still be making them.
size_t removeLeftoverTemporaryFiles(const std::string& directory, SweepDepth depth);
/// The same for the temporary files of the file at `path` only.
size_t removeLeftoverTemporaryFilesOf(const std::string& path);

} // namespace ns
