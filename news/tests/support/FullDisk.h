#pragma once

// A full disk under one folder, for SQLite: while a FullDisk lives, a write that would make a
// file in the folder longer fails as SQLite's own file layer fails on a full disk (SQLITE_FULL),
// and writes within a file's length still pass. It is an SQLite file layer (VFS) over the
// default one, made the default while the object lives; files opened through it keep it after
// the object goes, and then write freely again, as after the disk was freed.

#include <string>

namespace newstest {

class FullDisk {
public:
    /// Files whose path begins with `folder` + "/" can no longer grow. Only SQLite files opened
    /// from now on are covered.
    explicit FullDisk(const std::string& folder);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

} // namespace newstest
