#pragma once

// The object store's error codes (in ns::kCocoaErrorDomain), with the platform's values.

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

} // namespace cd
