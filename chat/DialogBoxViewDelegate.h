#pragma once

// What the feedback chat's opener implements: the chat hands the user's leaving to it.

#include <memory>

namespace ns {
class Object;
} // namespace ns

class DialogBoxViewDelegate {
public:
    virtual ~DialogBoxViewDelegate() = default;
    /// The user leaves the chat (the chat passes null); the opener pops back to its own screen.
    virtual void dialogBoxBackToSomeView(const std::shared_ptr<ns::Object>& sender) = 0;
};
