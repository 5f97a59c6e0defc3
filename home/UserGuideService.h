#pragma once

// The counters behind the first-use guides: the history guide on the home screen comes back after
// the first and the second successful period update, and the history list shows its edit guide
// again whenever the home screen's guide leads there. The keys live in the user defaults. Main
// thread only.

class UserGuideService {
public:
    UserGuideService() = delete;

    /// The user-defaults keys.
    static constexpr const char* kTotalUpdateCountKey = "total_update_count";
    static constexpr const char* kModifyCoverShownKey = "modify_cover_shown";
    static constexpr const char* kEditGuideShownKey = "edit_guide_shown";

    /// After a successful start or end update: counts it ("total_update_count" + 1, 1 when
    /// absent) and, while the count is below 3, removes "modify_cover_shown" so that the home
    /// screen shows its history guide again.
    static void incurUpdateCountAndCheckIfResetModifyCover();
    /// Removes "edit_guide_shown": the history list shows its edit guide again.
    static void resetHistoryLogCovers();
};
