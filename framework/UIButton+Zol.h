#pragma once

// Target shortcuts for buttons. Main thread only.

#include <memory>

#include "uikit/Button.h"

namespace zol {

/// Sends `action` to `target` on touch up inside, while the target lives.
template <class T>
void addTarget(ui::Button& button, const std::shared_ptr<T>& target, void (T::*action)())
{
    button.addTarget(target, action, ui::kControlEventTouchUpInside);
}
template <class T>
void addTarget(ui::Button& button, const std::shared_ptr<T>& target,
               void (T::*action)(ui::Control&))
{
    button.addTarget(target, action, ui::kControlEventTouchUpInside);
}

/// Removes every target and action of the button, for all events.
void removeAllActions(ui::Button& button);

} // namespace zol
