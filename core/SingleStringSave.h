#pragma once

// Base of the one-value settings that hold a text (the login token, the device's server id, the
// push id, what the bind-account wizard was given).

#include <optional>
#include <string>

#include "core/SingleObjectSave.h"

class SingleStringSave : public SingleObjectSave {
public:
    /// The text; none when there is none.
    std::optional<std::string> value() const;
    /// Changes the copy only; none clears it.
    void setValue(std::optional<std::string> text);
    /// setValue, then saveToSystem.
    void setValueAndSave(std::optional<std::string> text);
    /// The text itself, or "(null)" when there is none.
    std::string description() const;

protected:
    explicit SingleStringSave(const char* key) : SingleObjectSave(key) {}

    /// The stored text; a stored number gives its decimal text, anything else none.
    void loadFromSystem();
};
