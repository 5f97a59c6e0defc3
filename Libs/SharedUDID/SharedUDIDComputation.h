#pragma once

// The one computation of the shared device identifier, which SharedUDID and the analytics
// client's identifier both run (each keeping its own process cache), so that two readers of one
// store never disagree: this app's id, its local record and the slots are read, the identifier
// most slots carry is adopted when the record has none, a fresh one is made when no slot has
// one, the app takes a free slot, and the record is stored. Computations and opt-out changes run
// one at a time in the process. Safe from any thread.

#include <string>

#include "foundation/Error.h"

class SharedUDIDComputation {
public:
    /// The domain of the status a computation reports; its user info holds the text under
    /// kStatusDescriptionKey.
    static constexpr const char* kErrorDomain = "org.SharedUDID";
    static constexpr const char* kStatusDescriptionKey = "description";

    /// The status codes.
    static constexpr int kStatusRetrieved = 0;
    static constexpr int kStatusOptedOut = 1;
    static constexpr int kStatusDiscrepancy = 2;

    /// What a computation found: the identifier (forty "0" characters while the app is opted
    /// out) and its status (code 0, 1 or 2 of kErrorDomain).
    struct Result {
        std::string value;
        ns::Error status;
    };

    SharedUDIDComputation() = delete;

    /// Works the identifier out from the store, updating the local record and this app's slot.
    static Result compute();
    /// The status a cached identifier is reported with (code 0, "in cache from first call").
    static ns::Error cachedStatus();
    /// Records (true) or withdraws (false) the opt-out in the local record, and in this app's
    /// own slot when it still carries this app's id.
    static void recordOptOut(bool optOut);
    /// A new identifier: the MD5 of a new UUID's text as 32 hexadecimal digits, then a random
    /// 32-bit number as 8.
    static std::string freshIdentifier();
};
