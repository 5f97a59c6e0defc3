#pragma once

// What the home screen sets on the settings area's TerminatePregnancyController (the form that
// enters a new cycle) before presenting it. The home screen makes it by class name
// (ui::ClassRegistry); the Part's controllerInstance is what its registered factory must do.
// The form implements this beside its form base. Main thread only.

class TerminatePregnancyControllerInterface {
public:
    virtual ~TerminatePregnancyControllerInterface() = default;

    /// true: the form cannot be left unfinished and its start date may be any day up to today.
    virtual void setBFreeLimits(bool freeLimits) = 0;
};
