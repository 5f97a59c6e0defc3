#pragma once

// Base of the one-value settings that hold a list (the reply cache's keys, edited legacy cycles,
// the measuring-reminder settings).

#include <optional>

#include "core/SingleObjectSave.h"

class SingleArraySave : public SingleObjectSave {
public:
    /// The list (shared with this copy); none when there is none.
    std::optional<ns::Array> value() const;
    void setValue(std::optional<ns::Array> array);

protected:
    explicit SingleArraySave(const char* key) : SingleObjectSave(key) {}

    /// The stored entry when it is a list, else none.
    void loadFromSystem();
};
