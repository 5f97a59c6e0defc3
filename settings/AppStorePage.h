#pragma once

// The app's page in the platform's app store, which the rating pop-up, the about screen and the
// general settings list open: the store app's page from system version 7 on, the review page
// over HTTP before. Main thread only.

namespace settings {

/// The store app's page of the app, and its review page for systems before version 7.
inline constexpr const char* kStoreAppURL = "itms-apps://store.quorvane.app/app/quorvane";
inline constexpr const char* kStoreReviewURL =
    "http://store.quorvane.app/app/quorvane?action=write-review";

/// Opens the app's store page for the running system's version.
void openStorePage();

} // namespace settings
