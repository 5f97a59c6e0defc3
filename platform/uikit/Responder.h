#pragma once

// The responder chain: objects that handle touches (passing what they do not handle to the
// next responder) and may become the first responder, the one object that receives typed
// text. A text input that becomes first responder brings up the keyboard; when the first
// responder resigns and no other text input takes over, the keyboard goes away. Main thread
// only.

#include <memory>
#include <string>

#include "foundation/Object.h"
#include "uikit/Touch.h"

namespace ui {

class Event;
class View;

class Responder : public ns::Object, public std::enable_shared_from_this<Responder> {
public:
    /// The responder that receives what this one does not handle; none by default.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    /// Makes this the first responder (the previous one resigns first); false when it cannot
    /// become one or the previous one refuses to resign.
    virtual bool becomeFirstResponder();
    /// Gives up first-responder status; true when it was not the first responder.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    /// The current first responder, or null.
    static std::shared_ptr<Responder> firstResponder();

    // Touches: the default passes them to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Text input. A responder that takes typed text answers wantsKeyboard(); the keyboard (and
    // the automation layer) types into the first responder through insertText/deleteBackward.
    virtual bool wantsKeyboard() const { return false; }
    /// The view shown above the keyboard while this is the first responder.
    virtual std::shared_ptr<View> inputAccessoryView() const { return nullptr; }
    virtual bool hasText() const { return false; }
    /// Types `text` at the insertion point; "\n" is the return key.
    virtual void insertText(const std::string& text);
    virtual void deleteBackward() {}

protected:
    /// After this became the first responder, before the keyboard is brought up.
    virtual void didBecomeFirstResponder() {}
    /// After this stopped being the first responder.
    virtual void didResignFirstResponder() {}
};

} // namespace ui
