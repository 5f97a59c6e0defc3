#pragma once

// Base of the one-value settings that hold a dictionary.

#include <optional>

#include "core/SingleObjectSave.h"

class SingleDictSave : public SingleObjectSave {
public:
    /// The dictionary (shared with this copy); none when there is none.
    std::optional<ns::Dictionary> value() const;
    void setValue(std::optional<ns::Dictionary> dictionary);

protected:
    explicit SingleDictSave(const char* key) : SingleObjectSave(key) {}

    /// The stored entry when it is a dictionary, else none.
    void loadFromSystem();
};
