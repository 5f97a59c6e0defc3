#pragma once

// ns::UserDefaults is the platform's user-defaults store: a dictionary of property-list values
// kept in a binary property list, the standard store in the sandbox's Library/Preferences
// (named after the main bundle's identifier). Reads answer at once from memory; every change
// reaches the disk without the caller asking, in one write per pass of the main run loop
// however many changes came before it, and synchronize() writes at once. Each write goes to a
// temporary file that is renamed into place, so a crash leaves the old state or the new one.
// reload() reads the file again, dropping what was not yet written: how tests simulate a
// restart.
//
// Values are stored and answered as independent copies, so changing a container read from the
// store, or one handed to it, never changes the store. Storing something a property list cannot
// hold (the null object, an app object) raises ns::Exception "NSInvalidArgumentException", as
// the platform does. Exact decimals are stored as reals (see PropertyListSerialization.h). A
// file that cannot be read is set aside as "<file>.corrupt" and the store starts empty. All
// members are safe from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace ns {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
public:
    /// The standard store of the current sandbox, made (and read) on first use.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    /// Writes what the standard store holds and drops it; the next standardUserDefaults() reads
    /// a fresh one (the sandbox set-up does this).
    static void resetStandardUserDefaults();

    /// A store kept in the property-list file at `path`, read now when it exists.
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return m_path; }

    /// The value stored under `key`; absent when there is none.
    Value objectForKey(std::string_view key) const;
    /// A text, or a number as its text; none for anything else.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    /// Numbers truncated, Booleans 0 or 1, texts by their leading integer; 0 when absent.
    int64_t integerForKey(std::string_view key) const;
    /// Numbers other than 0, texts such as "YES" and "1"; false when absent.
    bool boolForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    /// Everything stored, as an independent dictionary.
    Dictionary dictionaryRepresentation() const;

    /// Stores a copy of `value` under `key`; an absent value removes the key.
    void setObject(const Value& value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    void setBool(bool value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setFloat(float value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    /// Writes the changes not yet written, now, on the calling thread; false (logged with the
    /// path) when the file cannot be written.
    bool synchronize();
    /// Reads the file again, replacing what is in memory; changes not yet written are lost.
    /// False when the file could not be read (the store is then empty).
    bool reload();

private:
    void changed();
    void scheduleSave();

    const std::string m_path;
    // Guards the values and the change counters; writers of the file also hold m_writeMutex,
    // taken first, so that files reach the disk in the order of the changes they hold.
    mutable std::mutex m_mutex;
    std::mutex m_writeMutex;
    Dictionary m_values;
    uint64_t m_generation = 0;
    uint64_t m_savedGeneration = 0;
    bool m_saveScheduled = false;
};

} // namespace ns
