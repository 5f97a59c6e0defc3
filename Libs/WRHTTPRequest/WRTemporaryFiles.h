#pragma once

// The library's temporary body files (a request body spooled to disk, a download on its way)
// and their removal once the process that made them has ended: a post killed half-way leaves its
// body file in the temporary directory. The library sweeps that directory when it starts; the
// app's start sweeps it before, so that a leftover never waits for the next request.

#include <cstddef>
#include <string>

namespace wrhttp {

/// A new path in the temporary directory for a body file of the library, named by this process
/// (ns::temporaryFileMark) and a process-unique string.
std::string temporaryFilePath();
/// Removes from `directory` the library's temporary body files that processes which have ended
/// left there (this process's own and those of running processes stay, as does every other
/// file); answers how many it removed.
size_t removeLeftoverTemporaryFiles(const std::string& directory);
/// removeLeftoverTemporaryFiles() of the temporary directory, the first time it is asked for it.
void removeLeftoverTemporaryFilesOnce();

} // namespace wrhttp
