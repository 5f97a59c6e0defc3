#pragma once

// The object store's error codes (in ns::kCocoaErrorDomain), with the platform's values.

namespace ns {
class Error;
}

namespace cd {

enum CoreDataErrorCode : int {
    /// The store file is not a database (a file read corrupt error of the file layer).
    kFileReadCorruptFileError = 259,
    /// A save could not be written; the context keeps its changes until rollback().
    kPersistentStoreSaveError = 134030,
    /// The store file could not be opened.
    kPersistentStoreOpenError = 134080,
    /// The store was made for another model.
    kPersistentStoreIncompatibleVersionHashError = 134100,
    /// An SQL statement of the store failed.
    kSQLiteError = 134180,
};

/// The user-info key of the SQLite result code (extended) behind a store's error.
inline constexpr const char* kSQLiteErrorDomainKey = "NSSQLiteErrorDomain";

/// Whether the error says the store's file is damaged: not a database, or malformed inside
/// (SQLite's SQLITE_NOTADB or SQLITE_CORRUPT, kept under "NSSQLiteErrorDomain"), whether it came
/// from opening the store, a fetch or a save. Such a file fails again at every use.
bool isDamagedStoreFileError(const ns::Error& error);

} // namespace cd
