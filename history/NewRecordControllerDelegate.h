#pragma once

// What the day record entry tells the screen that opened it: a save the server took.

class NewRecordControllerDelegate {
public:
    virtual ~NewRecordControllerDelegate() = default;
    /// The day's values changed: show them anew.
    virtual void refresh() = 0;
};
