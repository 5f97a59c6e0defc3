#pragma once

// Asks the server whether the phone's clock is right ("/menstruation/check_time/") and tells
// the app by notification: "LocalTimeIsWrong" only when the server says so (status 10004) in
// production, "LocalTimeIsCorrect" in every other case, a failed request included. The home
// screen starts the check each time it shows; the application delegate keeps the answer. Main
// thread only.

class ServerCheckTime {
public:
    ServerCheckTime() = delete;

    static constexpr const char* kPath = "/menstruation/check_time/";
    /// Posted on the default centre, without object or user info.
    static constexpr const char* kLocalTimeIsCorrectNotification = "LocalTimeIsCorrect";
    static constexpr const char* kLocalTimeIsWrongNotification = "LocalTimeIsWrong";

    /// Sends the present time in whole seconds since 1970, times 1000 ("time_stamp").
    static void check();
};
