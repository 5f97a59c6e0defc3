#pragma once

// What the screens outside the home area ask of the home screen: the accounts, settings and
// ovulation screens (and the application delegate) sit beside or above it but must not depend on
// its code, so they reach it through this interface, as AppDelegateServices::homeViewController().
// The home screen (home/HomeViewController) implements it. Main thread only.
//
// The download callbacks of DownloadMenstruationServiceDelegate are part of it: the application
// delegate hands the outcomes of its own cycle downloads to the home screen through them
// (getMenstruation redraws and rebuilds the reminders, noMenstruationData presents the form for
// the last period, DownloadMenstruationError keeps the stored record and tells the user).

#include "core/DownloadMenstruationService.h"

class HomeScreenServices : public DownloadMenstruationServiceDelegate {
public:
    /// Rebuilds every local reminder from the stored record 1.5 s later, off the main thread.
    /// Requests close together share one rebuild; rebuilds never overlap.
    virtual void scheduleNotification() = 0;
    /// Redraws the clock and the update offer, schedules the reminders and lays the
    /// introduction cover of a new account over the home screen.
    virtual void refreshViewAndAddLeadRegisterCover() = 0;
    /// Downloads the current cycle (with a spinner "正在下载，请稍候" while no record is
    /// stored); the outcome arrives through the download callbacks.
    virtual void synchronzieWithServer() = 0;
    /// Builds the grey veil, the login prompt and the account pop-up's content afresh.
    virtual void initLoginPop() = 0;
    /// Shows the account pop-up that asks for the account's e-mail address, on the veil, over
    /// the whole window.
    virtual void showLoginViewPop() = 0;
};
