#pragma once

// What the home screen uses of the settings area's PregnancyCover, the white view it lays over
// itself while pregnancy mode is on. The home screen makes it by class name (ui::ClassRegistry,
// default constructor = init) as a ui::View; the cover implements this beside ui::View. Main
// thread only.

#include <memory>

namespace ui {
class Button;
} // namespace ui

class PregnancyCoverInterface {
public:
    virtual ~PregnancyCoverInterface() = default;

    /// The button "怀孕结束了\n月经开始": the home screen aims it at presenting the
    /// end-of-pregnancy form.
    virtual std::shared_ptr<ui::Button> pregnancyIsOverButton() const = 0;
    /// Rewrites the last period's dates from the stored record.
    virtual void refreshText() = 0;
};
