#pragma once

// ns::FileManager is the platform's file manager: existence tests, copying, moving, removing,
// creating directories, attributes, directory listings and whole-file reads and writes, each
// failure reported as an ns::Error that names the operation and the path in one line. Writes of
// whole files go to a temporary file in the same directory that is renamed into place, so a
// crash leaves the old file or the new one, never a half-written one; the temporary file a
// killed write leaves is removed at a later start (LeftoverFiles.h). Beside it: the standard
// directory look-ups of the app's sandbox and the platform's path-string helpers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class Data;
class Date;
class Dictionary;
class Error;

/// Keys and values of the attribute dictionaries that attributesOfItemAtPath answers.
inline constexpr const char* kFileSize = "NSFileSize";
inline constexpr const char* kFileType = "NSFileType";
inline constexpr const char* kFileModificationDate = "NSFileModificationDate";
inline constexpr const char* kFileCreationDate = "NSFileCreationDate";
inline constexpr const char* kFilePosixPermissions = "NSFilePosixPermissions";
inline constexpr const char* kFileTypeRegular = "NSFileTypeRegular";
inline constexpr const char* kFileTypeDirectory = "NSFileTypeDirectory";
inline constexpr const char* kFileTypeSymbolicLink = "NSFileTypeSymbolicLink";
inline constexpr const char* kFileTypeUnknown = "NSFileTypeUnknown";

/// The platform's error codes of the Cocoa domain used by file and coding failures.
enum CocoaErrorCode : int {
    kFileNoSuchFileError = 4,
    kFileReadUnknownError = 256,
    kFileReadNoPermissionError = 257,
    kFileReadCorruptFileError = 259,
    kFileReadNoSuchFileError = 260,
    kFileWriteUnknownError = 512,
    kFileWriteNoPermissionError = 513,
    kFileWriteFileExistsError = 516,
    kFileWriteOutOfSpaceError = 640,
    kPropertyListReadCorruptError = 3840,
    kPropertyListWriteInvalidError = 3852,
    kCoderReadCorruptError = 4864,
    kCoderValueNotFoundError = 4865,
};

class FileManager {
public:
    /// The shared file manager; a FileManager holds no state, so any instance serves as well.
    static FileManager& defaultManager();

    bool fileExistsAtPath(const std::string& path) const;
    /// Also tells whether the item (after following symbolic links) is a directory.
    bool fileExistsAtPath(const std::string& path, bool* isDirectory) const;

    /// Creates a directory; with `withIntermediateDirectories` the missing parents too, and an
    /// existing directory is then no error.
    bool createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories,
                               std::optional<Error>* error = nullptr) const;
    /// Copies a file or a whole directory; fails when something exists at `toPath`.
    bool copyItemAtPath(const std::string& path, const std::string& toPath,
                        std::optional<Error>* error = nullptr) const;
    /// Moves (renames) an item; fails when something exists at `toPath`. Works across file
    /// systems by copying and removing.
    bool moveItemAtPath(const std::string& path, const std::string& toPath,
                        std::optional<Error>* error = nullptr) const;
    /// Removes a file, or a directory with everything in it.
    bool removeItemAtPath(const std::string& path, std::optional<Error>* error = nullptr) const;

    /// The item's attributes (kFileSize, kFileType, kFileModificationDate, kFileCreationDate,
    /// kFilePosixPermissions), without following a final symbolic link. The creation date is
    /// the file system's birth time, or the modification time where it keeps none.
    std::optional<Dictionary> attributesOfItemAtPath(const std::string& path,
                                                     std::optional<Error>* error = nullptr) const;
    /// The names of the items in a directory (not "." and ".."), sorted.
    std::optional<std::vector<std::string>>
    contentsOfDirectoryAtPath(const std::string& path, std::optional<Error>* error = nullptr) const;

    /// The whole content of a file.
    std::optional<Data> contentsAtPath(const std::string& path,
                                       std::optional<Error>* error = nullptr) const;
    /// Writes `contents` as the whole file at `path`, atomically (temporary file, then rename),
    /// replacing what was there.
    bool createFileAtPath(const std::string& path, const Data& contents,
                          std::optional<Error>* error = nullptr) const;
    /// The same, giving the new file the attributes' kFilePosixPermissions (0600 for a file
    /// only the app may read) instead of the ordinary 0644.
    bool createFileAtPath(const std::string& path, const Data& contents,
                          const Dictionary& attributes,
                          std::optional<Error>* error = nullptr) const;
};

/// Options of writeDataToFile, with the platform's values.
enum class DataWritingOptions : unsigned {
    /// Through a temporary file renamed into place (what every write does here anyway).
    Atomic = 1,
    /// Fail (kFileWriteFileExistsError) when a file is there already; it stays as it was.
    WithoutOverwriting = 2,
};

/// Writes `data` as the whole file at `path`, always atomically (temporary file, then rename),
/// as the platform's data writing does with `options`.
bool writeDataToFile(const Data& data, const std::string& path, DataWritingOptions options,
                     std::optional<Error>* error = nullptr);

/// The sandbox directories that the standard look-up knows.
enum class SearchPathDirectory {
    Document, ///< Documents
    Library,  ///< Library
    Caches,   ///< Library/Caches
};
/// Only the user's domain exists in the sandbox.
enum class SearchPathDomainMask { User };

/// The platform's directory search: the directory in the sandbox, as "~/Documents" when
/// `expandTilde` is false.
std::vector<std::string> searchPathForDirectoriesInDomains(SearchPathDirectory directory,
                                                           SearchPathDomainMask domains,
                                                           bool expandTilde);
/// The app's home directory: the sandbox's data directory.
std::string homeDirectory();
/// The sandbox's tmp directory, with a trailing "/" as the platform gives it.
std::string temporaryDirectory();

/// The platform's path-string operations on "/"-separated paths.
namespace path {
/// "a/b" + "c" = "a/b/c"; a trailing or leading "/" is not doubled; an empty path gives the
/// component alone.
std::string appendingPathComponent(std::string_view path, std::string_view component);
/// "a/b" + "png" = "a/b.png"; an empty extension gives the path unchanged.
std::string appendingPathExtension(std::string_view path, std::string_view extension);
/// "a/b.png" gives "b.png"; "/" stays "/".
std::string lastPathComponent(std::string_view path);
/// "a/b.png" gives "a"; "b" gives ""; "/b" gives "/".
std::string deletingLastPathComponent(std::string_view path);
/// "a/b.png" gives "png"; no extension gives "".
std::string pathExtension(std::string_view path);
/// "a/b.png" gives "a/b".
std::string deletingPathExtension(std::string_view path);
/// A leading "~" or "~/" becomes the home directory.
std::string expandingTildeInPath(std::string_view path);
} // namespace path

} // namespace ns
