#pragma once

// Asks the server whether the web-portal tab may be shown ("/user_activity/get_auth/") and adds
// or removes it, and asks for the gift marker to badge it with ("/badge_cops/request_badge/").
// Nothing in the app calls it: the application delegate's boot work does the same in the
// running app. Failures change nothing. Main thread only.

class WebviewSwitchService {
public:
    static constexpr const char* kAuthPath = "/user_activity/get_auth/";
    static constexpr const char* kBadgePath = "/badge_cops/request_badge/";

    WebviewSwitchService() = delete;

    /// Status 1: the portal tab at index 2 (unless a tab already holds the portal) and
    /// "showWebView" YES. Status 0: "showWebView" NO and the portal tab at index 2 removed (the
    /// shell goes to tab 0 first when it is the current one; another screen there stays), then
    /// the bar is redrawn. Other statuses change nothing.
    static void requestFor4thTab();
    /// Gift -1 takes the bar's badge off. Another gift, when it differs from the last one seen
    /// and no badge is shown yet, puts the badge on and hands the gift to the portal page when
    /// it is on top of the last tab.
    static void requesetForBadge();
};
