#pragma once

// What the home screen sets on the history area's HistoryController before pushing it. The home
// screen makes it by class name (ui::ClassRegistry); the Part's controllerInstance is what its
// registered factory must do (the class's default constructor takes the interface file named
// after it when there is one). The history screen implements this beside ZolViewController.
// Main thread only.

class HistoryControllerInterface {
public:
    virtual ~HistoryControllerInterface() = default;

    /// true: open on the list (the data segment) rather than on the calendar page. Set before
    /// the view loads.
    virtual void setInitAsDataSegment(bool initAsDataSegment) = 0;
};
