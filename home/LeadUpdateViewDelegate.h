#pragma once

// Where the hint overlay's buttons lead: the home screen opens the update form with its usual
// checks. The sender is always null.

namespace ns {
class Object;
} // namespace ns

class LeadUpdateViewDelegate {
public:
    virtual ~LeadUpdateViewDelegate() = default;

    virtual void updateStartDate(ns::Object* sender) = 0;
    virtual void updateEndDate(ns::Object* sender) = 0;
};
