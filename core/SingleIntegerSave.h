#pragma once

// Base of the one-value settings that hold a signed integer (the user's goal, the regularity
// level, upload progress marks). See SingleSave.h for how a class is keyed by its own name.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/SingleValueSaveProtocol.h"

class SingleIntegerSave : public SingleValueSaveProtocol {
public:
    int64_t value() const { return m_value; }
    /// Changes the copy only; saveToSystem() writes it.
    void setValue(int64_t value) { m_value = value; }
    /// The user-defaults key: the class's name.
    std::string_view key() const { return m_key; }

    /// Stores the value under the key and writes the store at once.
    void saveToSystem() override;
    void addOneAndSave();
    /// The value formatted "%d" (its low 32 bits).
    std::string description() const;

protected:
    explicit SingleIntegerSave(const char* key) : m_key(key) {}

    /// The stored integer (numbers truncated, texts by their leading integer), 0 when absent.
    void loadFromSystem();
    static void removeEntry(std::string_view key);

private:
    const char* m_key;
    int64_t m_value = 0;
};
