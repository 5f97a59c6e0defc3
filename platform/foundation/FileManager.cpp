/*
 * Carries out file operations on paths and reports failures through an optional Error
 * out-parameter, using the platform's Cocoa codes with the POSIX error beneath. Writes go to a
 * temporary file beside the target, are flushed to disk and renamed into place, so the target
 * holds either its old or its new contents. Copies of regular files use that same path without
 * replacing. Moves rename, falling back to copy-and-remove across file systems. Helpers return 0
 * or an errno value, which the public methods turn into a report with a sentence naming the path.
 * The path namespace only edits strings and never touches the file system.
 */
#include "foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Data.h"
#include "foundation/Date.h"
#include "foundation/Error.h"
#include "foundation/LeftoverFiles.h"
#include "foundation/Sandbox.h"
#include "foundation/Value.h"

namespace fs = std::filesystem;

namespace ns {

namespace {

// Which half of the platform's error codes a failure belongs to.
enum class Access { Read, Write };

// The same errno gives different codes by direction: ENOENT while reading gives
// kFileReadNoSuchFileError, while writing kFileNoSuchFileError. Any unlisted errno gives the
// unknown code of its direction.
int cocoaCodeForErrno(int errorNumber, Access access)
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR: return access == Access::Read ? kFileReadNoSuchFileError : kFileNoSuchFileError;
    case EACCES:
    case EPERM:
    case EROFS:
        return access == Access::Read ? kFileReadNoPermissionError : kFileWriteNoPermissionError;
    case EEXIST: return kFileWriteFileExistsError;
    case ENOSPC:
    case EDQUOT: return kFileWriteOutOfSpaceError;
    default: return access == Access::Read ? kFileReadUnknownError : kFileWriteUnknownError;
    }
}

// One line: what failed, with which path, and why ("Could not remove \"/a\": No such file...").
void report(std::optional<Error>* error, std::string what, const std::string& path, int code,
            int errorNumber)
{
    // A null out-parameter means the caller does not want details; the method's return value still
    // reports the failure.
    if (!error)
        return;
    std::string description = std::move(what);
    // With errorNumber 0 the sentence has no reason and no underlying POSIX error is attached,
    // leaving only description and path.
    if (errorNumber != 0)
        description += std::string(": ") + std::strerror(errorNumber);
    Dictionary userInfo{{kLocalizedDescriptionKey, description}, {kFilePathErrorKey, path}};
    if (errorNumber != 0) {
        userInfo.set(kUnderlyingErrorKey,
                     std::make_shared<Error>(Error::withDescription(kPOSIXErrorDomain, errorNumber,
                                                                    std::strerror(errorNumber))));
    }
    *error = Error(kCocoaErrorDomain, code, std::move(userInfo));
}

void reportErrno(std::optional<Error>* error, const std::string& what, const std::string& path,
                 int errorNumber, Access access)
{
    report(error, what, path, cocoaCodeForErrno(errorNumber, access), errorNumber);
}

std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        // write may take only part of the bytes, so the loop advances past what was written and
        // retries after a signal interruption.
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

enum class Replace { Yes, No };

// Renames `from` to `to`; with Replace::No it fails with EEXIST when `to` exists, atomically
// where the file system can (renameat2), else by linking.
int renameItem(const std::string& from, const std::string& to, Replace replace)
{
    // Returns 0 on success or the errno of the failed call, the convention shared by every helper
    // here.
    if (replace == Replace::Yes)
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename.
    // The three errno values tested next are the ones taken to mean the call or file system lacks
    // this, so only they fall back.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // The file system cannot refuse atomically: test first (a race is possible only there).
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes the bytes to a temporary file, flushes them to disk and renames it to `path`.
int writeFileAtomically(const std::string& path, const uint8_t* bytes, size_t length,
                        Replace replace, mode_t mode)
{
    // Returns 0 or an errno value; on every failure, including a refused rename, the temporary
    // file is unlinked so nothing is left beside the target.
    int errorNumber = 0;
    // Beside `path`, so that the final rename stays on one file system; named by this process,
    // so that a start after a kill can tell it left over (removeLeftoverTemporaryFiles).
    auto temporary = createTemporaryFileBeside(path, &errorNumber);
    if (!temporary)
        return errorNumber;
    // Mode 0 leaves the temporary file's permissions as it was created.
    if (mode != 0)
        ::fchmod(temporary->fd, mode);
    // fsync before the rename: after a power loss the new name must not point at an empty file.
    bool written = writeAll(temporary->fd, bytes, length) && ::fsync(temporary->fd) == 0;
    // errno still holds the failure of writeAll or fsync here, since the short-circuit skips fsync
    // after a failed write.
    errorNumber = written ? 0 : errno;
    // A failed close after a good write still counts as a failure, because data may not have
    // reached the file.
    if (::close(temporary->fd) != 0 && written) {
        written = false;
        errorNumber = errno;
    }
    if (written)
        errorNumber = renameItem(temporary->path, path, replace);
    if (errorNumber != 0)
        ::unlink(temporary->path.c_str());
    return errorNumber;
}

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, int* errorNumber)
{
    // errorNumber is set only on failure; on success it is left untouched.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *errorNumber = errno;
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    struct stat info {};
    // The size is only a hint for reserving; the loop reads until end of file, so a file that
    // grows or shrinks meanwhile is still read whole.
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            *errorNumber = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return bytes;
}

int copyRegularFile(const std::string& from, const std::string& to, mode_t mode)
{
    int errorNumber = 0;
    auto bytes = readWholeFile(from, &errorNumber);
    if (!bytes)
        return errorNumber;
    // Masking with 07777 keeps the permission bits and drops the file-type bits of st_mode.
    // Replace::No makes an existing destination fail with EEXIST.
    return writeFileAtomically(to, bytes->data(), bytes->size(), Replace::No, mode & 07777);
}

int copyItem(const std::string& from, const std::string& to, const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return copyRegularFile(from, to, info.st_mode);
    std::error_code code;
    // A link is copied as a link, not as what it points to. Any other type, such as a directory,
    // is copied by std::filesystem recursively with inner links kept as links.
    if (S_ISLNK(info.st_mode))
        fs::copy_symlink(from, to, code);
    else
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    return code ? code.value() : 0;
}

} // namespace

FileManager& FileManager::defaultManager()
{
    // A function-local static, built once on first use; C++ guarantees that initialization is
    // thread-safe.
    static FileManager manager;
    return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path) const
{
    return fileExistsAtPath(path, nullptr);
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const
{
    struct stat info {};
    // stat follows links, so a dangling link answers false. An empty path answers false without a
    // system call.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

bool FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                                        std::optional<Error>* error) const
{
    const std::string what = "Could not create the directory " + quoted(path);
    if (path.empty()) {
        report(error, what, path, kFileNoSuchFileError, ENOENT);
        return false;
    }
    // Without intermediates, mkdir fails if the parent is missing or the path exists. The 0755
    // mode is then reduced by the process umask.
    if (!withIntermediateDirectories) {
        if (::mkdir(path.c_str(), 0755) == 0)
            return true;
        reportErrno(error, what, path, errno, Access::Write);
        return false;
    }
    std::error_code code;
    fs::create_directories(path, code);
    bool isDirectory = false;
    // Success is judged by the result, not by create_directories: an existing directory counts as
    // created. A path taken by a file with no error code is reported as EEXIST, which becomes
    // kFileWriteFileExistsError.
    if (fileExistsAtPath(path, &isDirectory) && isDirectory)
        return true;
    reportErrno(error, what, path, code ? code.value() : EEXIST, Access::Write);
    return false;
}

bool FileManager::copyItemAtPath(const std::string& path, const std::string& toPath,
                                 std::optional<Error>* error) const
{
    const std::string what = "Could not copy " + quoted(path) + " to " + quoted(toPath);
    struct stat info {};
    // lstat makes a link at the source be copied as a link rather than followed.
    if (::lstat(path.c_str(), &info) != 0) {
        reportErrno(error, what, path, errno, Access::Read);
        return false;
    }
    struct stat existing {};
    // Even a dangling link at the destination counts as existing and is refused, and the error
    // names toPath.
    if (::lstat(toPath.c_str(), &existing) == 0) {
        reportErrno(error, what, toPath, EEXIST, Access::Write);
        return false;
    }
    if (int errorNumber = copyItem(path, toPath, info); errorNumber != 0) {
        reportErrno(error, what, toPath, errorNumber, Access::Write);
        return false;
    }
    return true;
}

bool FileManager::moveItemAtPath(const std::string& path, const std::string& toPath,
                                 std::optional<Error>* error) const
{
    const std::string what = "Could not move " + quoted(path) + " to " + quoted(toPath);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing source is reported with write access, so ENOENT becomes kFileNoSuchFileError.
        reportErrno(error, what, path, errno, Access::Write);
        return false;
    }
    int errorNumber = renameItem(path, toPath, Replace::No);
    // EXDEV means the two paths are on different file systems, where rename cannot work; the item
    // is copied and then the source tree is removed.
    if (errorNumber == EXDEV) {
        errorNumber = copyItem(path, toPath, info);
        if (errorNumber == 0) {
            std::error_code code;
            fs::remove_all(path, code);
            errorNumber = code ? code.value() : 0;
        }
    }
    if (errorNumber != 0) {
        // The path in the report is the one the failure concerns: the destination when it already
        // exists, otherwise the source.
        reportErrno(error, what, errorNumber == EEXIST ? toPath : path, errorNumber, Access::Write);
        return false;
    }
    return true;
}

bool FileManager::removeItemAtPath(const std::string& path, std::optional<Error>* error) const
{
    const std::string what = "Could not remove " + quoted(path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        reportErrno(error, what, path, errno, Access::Write);
        return false;
    }
    // Anything but a directory (a link included, not what it points to) goes with one unlink:
    // a tree walk would look at it twice more first.
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            reportErrno(error, what, path, errno, Access::Write);
            return false;
        }
        return true;
    }
    // A directory goes with its whole contents; remove_all does not follow links inside it.
    std::error_code code;
    fs::remove_all(path, code);
    if (code) {
        reportErrno(error, what, path, code.value(), Access::Write);
        return false;
    }
    return true;
}

std::optional<Dictionary> FileManager::attributesOfItemAtPath(const std::string& path,
                                                              std::optional<Error>* error) const
{
    struct statx info {};
    // AT_SYMLINK_NOFOLLOW describes a link itself, not its target. STATX_BTIME is only requested,
    // and the mask checked below tells whether it came back.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &info) != 0) {
        reportErrno(error, "Could not read the attributes of " + quoted(path), path, errno,
                    Access::Read);
        return std::nullopt;
    }
    mode_t mode = info.stx_mode;
    // Any type other than file, directory or link, such as a socket or device, is reported as
    // unknown.
    const char* type = S_ISREG(mode)   ? kFileTypeRegular
                       : S_ISDIR(mode) ? kFileTypeDirectory
                       : S_ISLNK(mode) ? kFileTypeSymbolicLink
                                       : kFileTypeUnknown;
    auto seconds = [](const struct statx_timestamp& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
    };
    double modified = seconds(info.stx_mtime);
    // A file system that keeps no birth time answers the modification time, as the oldest
    // moment known of the file.
    double created = (info.stx_mask & STATX_BTIME) ? seconds(info.stx_btime) : modified;
    // Permissions keep the 07777 bits only: a mode of 0100644 gives 0644, stored as 420.
    return Dictionary{
        {kFileSize, static_cast<uint64_t>(info.stx_size)},
        {kFileType, type},
        {kFileModificationDate, Date::fromTimeIntervalSince1970(modified)},
        {kFileCreationDate, Date::fromTimeIntervalSince1970(created)},
        {kFilePosixPermissions, static_cast<int64_t>(mode & 07777)},
    };
}

std::optional<std::vector<std::string>>
FileManager::contentsOfDirectoryAtPath(const std::string& path, std::optional<Error>* error) const
{
    std::error_code code;
    std::vector<std::string> names;
    // directory_iterator skips "." and ".."; any error stops the loop and is reported below
    // instead of a partial list.
    for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code))
        names.push_back(it->path().filename().string());
    if (code) {
        reportErrno(error, "Could not list the directory " + quoted(path), path, code.value(),
                    Access::Read);
        return std::nullopt;
    }
    // Sorting by byte value gives a stable order, since the iterator's order depends on the file
    // system.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<Data> FileManager::contentsAtPath(const std::string& path,
                                                std::optional<Error>* error) const
{
    int errorNumber = 0;
    auto bytes = readWholeFile(path, &errorNumber);
    if (!bytes) {
        reportErrno(error, "Could not read " + quoted(path), path, errorNumber, Access::Read);
        return std::nullopt;
    }
    // The read buffer is moved into the Data rather than copied.
    return Data(std::move(*bytes));
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents,
                                   std::optional<Error>* error) const
{
    return createFileAtPath(path, contents, Dictionary(), error);
}

bool FileManager::createFileAtPath(const std::string& path, const Data& contents,
                                   const Dictionary& attributes, std::optional<Error>* error) const
{
    // The permissions are set before a byte is written, so a private file is never readable
    // by others, not even for a moment.
    mode_t mode = 0;
    // Only the 07777 bits of the attribute are used. Without the attribute, mode stays 0 and the
    // temporary file keeps its created permissions.
    if (const Value* permissions = attributes.find(kFilePosixPermissions))
        mode = static_cast<mode_t>(permissions->integerValue() & 07777);
    // Replace::Yes makes an existing file be overwritten by the rename, in one step.
    int errorNumber =
        writeFileAtomically(path, contents.bytes(), contents.length(), Replace::Yes, mode);
    if (errorNumber != 0) {
        reportErrno(error, "Could not write " + quoted(path), path, errorNumber, Access::Write);
        return false;
    }
    return true;
}

bool writeDataToFile(const Data& data, const std::string& path, DataWritingOptions options,
                     std::optional<Error>* error)
{
    // Only WithoutOverwriting refuses an existing file; every other option replaces it.
    Replace replace =
        options == DataWritingOptions::WithoutOverwriting ? Replace::No : Replace::Yes;
    int errorNumber = writeFileAtomically(path, data.bytes(), data.length(), replace, 0);
    if (errorNumber != 0) {
        reportErrno(error, "Could not write " + quoted(path), path, errorNumber, Access::Write);
        return false;
    }
    return true;
}

std::vector<std::string> searchPathForDirectoriesInDomains(SearchPathDirectory directory,
                                                           SearchPathDomainMask, bool expandTilde)
{
    std::string relative;
    switch (directory) {
    case SearchPathDirectory::Document: relative = Sandbox::kDocumentsFolder; break;
    case SearchPathDirectory::Library: relative = Sandbox::kLibraryFolder; break;
    case SearchPathDirectory::Caches: relative = Sandbox::kCachesFolder; break;
    }
    // Returns a one-element list, such as "~/" plus the documents folder when the tilde is not
    // expanded, or the same folder under the home directory when it is.
    return {path::appendingPathComponent(expandTilde ? Sandbox::homeDirectory() : "~", relative)};
}

std::string homeDirectory()
{
    return Sandbox::homeDirectory();
}

std::string temporaryDirectory()
{
    // The trailing slash lets callers append a file name directly.
    return Sandbox::temporaryDirectory() + "/";
}

namespace path {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stops at one character, so "/" stays "/" while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

std::string appendingPathComponent(std::string_view path, std::string_view component)
{
    // Extra slashes at the joint collapse: "/a/" with "/b/" gives "/a/b", and "/" with "b" gives
    // "/b" because the root already ends in a slash.
    path = withoutTrailingSlashes(path);
    while (!component.empty() && component.front() == '/')
        component.remove_prefix(1);
    component = withoutTrailingSlashes(component);
    // An empty or all-slash component returns the path unchanged, and an empty path returns the
    // component alone.
    if (component.empty())
        return std::string(path);
    if (path.empty())
        return std::string(component);
    std::string joined(path);
    if (joined.back() != '/')
        joined += '/';
    joined += component;
    return joined;
}

std::string appendingPathExtension(std::string_view path, std::string_view extension)
{
    path = withoutTrailingSlashes(path);
    // The dot is added only with a non-empty extension: "a" with "txt" gives "a.txt".
    if (extension.empty())
        return std::string(path);
    return std::string(path) + "." + std::string(extension);
}

std::string lastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    // The root is its own last component. Without a slash the whole path is returned, so "" gives
    // "" and "/a/b/" gives "b".
    if (path == "/")
        return "/";
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    size_t slash = path.rfind('/');
    // "a" gives "", "/a" gives "/", and "/a//b" gives "/a" since the leftover slashes are trimmed.
    if (slash == std::string_view::npos)
        return "";
    if (slash == 0)
        return "/";
    return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string pathExtension(std::string_view path)
{
    std::string last = lastPathComponent(path);
    size_t dot = last.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".profile" has none, and "a.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0)
        return "";
    return last.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    std::string extension = pathExtension(path);
    if (extension.empty())
        return std::string(path);
    // Removes the extension and its dot: "/x/a.txt/" gives "/x/a".
    return std::string(path.substr(0, path.size() - extension.size() - 1));
}

std::string expandingTildeInPath(std::string_view path)
{
    // Only a bare "~" or a "~/" prefix expands; "~name" and a tilde later in the path stay as
    // written.
    if (path == "~")
        return homeDirectory();
    if (path.starts_with("~/"))
        return appendingPathComponent(homeDirectory(), path.substr(2));
    return std::string(path);
}

} // namespace path

} // namespace ns
