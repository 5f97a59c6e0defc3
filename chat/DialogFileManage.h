#pragma once

// DialogFileManage is the feedback chat's small file utility: where its media files live (the
// Documents directory), a file's path there by base name and extension, and a file's size.
// Callers make a new instance for each use; it keeps nothing. Safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>

class DialogFileManage {
public:
    /// The user's Documents directory.
    std::string getCacheDirectory() const;
    /// The Documents path with `fileName` appended as a path component and `type` as its
    /// extension: ("1400000000Amr", "amr") gives ".../Documents/1400000000Amr.amr".
    std::string getPathByFileName(std::string_view fileName, std::string_view type) const;
    /// The file's size in bytes; -1 when no file is at the path or its size cannot be read.
    int64_t getFileSizeFromPath(const std::string& path) const;
};
