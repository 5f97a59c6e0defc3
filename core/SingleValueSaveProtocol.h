#pragma once

// What every one-value setting can do: write its value to the user defaults under its class's
// name.

class SingleValueSaveProtocol {
public:
    virtual ~SingleValueSaveProtocol() = default;
    virtual void saveToSystem() = 0;
};
