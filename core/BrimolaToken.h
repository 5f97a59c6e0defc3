#pragma once

// The login token; none when logged out (request parameter "token"). Storing a different token
// or removing it also empties the server reply cache, so that replies cached for one account
// never reach the screens of the next.

#include "core/SingleSave.h"
#include "core/SingleStringSave.h"

class BrimolaToken final : public SingleSave<BrimolaToken, SingleStringSave> {
public:
    static constexpr const char* kClassName = "BrimolaToken";

    /// Stores the token; when it differs from the stored one, the reply cache is cleared.
    void saveToSystem() override;
    /// Removes the token and clears the reply cache.
    static void removeFromSystem();
};
