#pragma once

// What a ZolSlideInView tells its owner.

class HotelSlideInViewDelegate {
public:
    virtual ~HotelSlideInViewDelegate() = default;
    /// The view has slid back below the screen; removing it is the owner's work.
    virtual void pickerDidSlideOut() = 0;
};
