#pragma once

// What a progress HUD tells its delegate.

class ProgressHUD;

class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    /// The HUD has been hidden (it may already have left its superview).
    virtual void hudWasHidden(ProgressHUD& hud) { (void)hud; }
};
