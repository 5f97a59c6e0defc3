#pragma once

// SharedUDID gives the device a stable identifier of 40 lower-case hexadecimal digits that every
// app following the same protocol agrees on; the app sends it with its requests as "open_udid".
// The identifier lives in the app's user defaults (the local record) and in up to 100 persistent
// named pasteboards (the slots) that all participating apps read and write: an app without an
// identifier of its own adopts the one most slots carry. The record and slot formats are
// SharedUDIDRecordCodec's, the computation SharedUDIDComputation's. Class operations only; the
// identifier, once worked out, is cached for the rest of the process. Safe from any thread (one
// computation runs at a time).

#include <optional>
#include <string>

#include "Libs/SharedUDID/SharedUDIDComputation.h"
#include "foundation/Value.h"

namespace ns {
class Error;
}

namespace ui {
class Pasteboard;
}

class SharedUDID {
public:
    /// The domain of the status valueWithError() reports; its user info holds the text under
    /// kStatusDescriptionKey.
    static constexpr const char* kErrorDomain = SharedUDIDComputation::kErrorDomain;
    static constexpr const char* kStatusDescriptionKey =
        SharedUDIDComputation::kStatusDescriptionKey;

    /// The status codes.
    static constexpr int kStatusRetrieved = SharedUDIDComputation::kStatusRetrieved;
    static constexpr int kStatusOptedOut = SharedUDIDComputation::kStatusOptedOut;
    static constexpr int kStatusDiscrepancy = SharedUDIDComputation::kStatusDiscrepancy;

    SharedUDID() = delete;

    /// Archives the record into the pasteboard under "org.SharedUDID".
    static void _setDict(const ns::Dictionary& dict, ui::Pasteboard& forPasteboard);
    /// The pasteboard's record as a new mutable dictionary; empty when it holds none.
    static ns::Dictionary _getDictFromPasteboard(const ui::Pasteboard& pasteboard);
    /// A new identifier: the MD5 of a new UUID's text as 32 hexadecimal digits, then a random
    /// 32-bit number as 8.
    static std::string _generateFreshSharedUDID();

    /// The identifier (forty "0" characters while this app is opted out).
    static std::string value();
    /// The identifier, and in `error` (when given) the status: code 0, 1 or 2 of kErrorDomain.
    static std::string valueWithError(std::optional<ns::Error>* error);
    /// Records (true) or withdraws (false) this app's opt-out; the next value() works the
    /// identifier out again.
    static void setOptOut(bool optOut);
};
