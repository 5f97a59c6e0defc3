#pragma once

// The analytics client's device identifier: 40 lower-case hexadecimal digits that every app on
// the device following the same sharing protocol agrees on (forty "0" characters while this app
// is opted out). It runs the very computation the app's own SharedUDID runs over the same store
// (SharedUDIDComputation), keeping a process cache of its own, so the two always give the same
// identifier. Class operations only; safe from any thread.

#include <optional>
#include <string>

#include "foundation/Value.h"

namespace ns {
class Error;
}

namespace ui {
class Pasteboard;
}

class TYANSharedUDID {
public:
    TYANSharedUDID() = delete;

    /// The identifier.
    static std::string value();
    /// The identifier, and in `error` (when given) its status in the domain "org.SharedUDID":
    /// code 0 (retrieved, or from the cache), 1 (opted out) or 2 (the slots disagree).
    static std::string valueWithError(std::optional<ns::Error>* error);
    /// Records (true) or withdraws (false) the opt-out and empties the cache.
    static void setOptOut(bool optOut);

    /// A slot's record as a new mutable dictionary; empty when it holds none.
    static ns::Dictionary _getDictFromPasteboard(const ui::Pasteboard& pasteboard);
    /// Stores the record's archive in the slot.
    static void _setDict(const ns::Dictionary& dict, ui::Pasteboard& forPasteboard);
    /// A new identifier.
    static std::string _generateFreshSharedUDID();
};
