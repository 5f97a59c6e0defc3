#pragma once

// A control: a view that turns touches into control events and sends them to the target-action
// pairs registered for them. Enabled, selected and highlighted states make up its state; a
// disabled control takes no touches. Targets are held weakly: an action whose target is gone is
// not sent. Touch tracking follows the platform: touch down (and down repeat) as the finger
// lands, drag inside/outside with enter/exit while it moves, up inside or up outside as it lifts
// (within the bounds or not), cancel when the system takes the touch.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/Id.h"
#include "runtime/Selector.h"
#include "uikit/View.h"

namespace ui {

/// Control events (combine with |; the platform's values).
enum ControlEvents : unsigned {
    kControlEventTouchDown = 1u << 0,
    kControlEventTouchDownRepeat = 1u << 1,
    kControlEventTouchDragInside = 1u << 2,
    kControlEventTouchDragOutside = 1u << 3,
    kControlEventTouchDragEnter = 1u << 4,
    kControlEventTouchDragExit = 1u << 5,
    kControlEventTouchUpInside = 1u << 6,
    kControlEventTouchUpOutside = 1u << 7,
    kControlEventTouchCancel = 1u << 8,
    kControlEventValueChanged = 1u << 12,
    kControlEventEditingDidBegin = 1u << 16,
    kControlEventEditingChanged = 1u << 17,
    kControlEventEditingDidEnd = 1u << 18,
    kControlEventEditingDidEndOnExit = 1u << 19,
    kControlEventAllTouchEvents = 0x00000FFFu,
    kControlEventAllEditingEvents = 0x000F0000u,
    kControlEventApplicationReserved = 0x0F000000u,
    kControlEventSystemReserved = 0xF0000000u,
    kControlEventAllEvents = 0xFFFFFFFFu,
};

/// Control states (combine with |; the platform's values).
enum ControlState : unsigned {
    kControlStateNormal = 0,
    kControlStateHighlighted = 1u << 0,
    kControlStateDisabled = 1u << 1,
    kControlStateSelected = 1u << 2,
};

enum class ControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(const Rect& frame = Rect(), LayerRef layer = nullptr);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    /// The combination of kControlState values in force.
    unsigned state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }
    ControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontal; }
    void setContentHorizontalAlignment(ControlContentHorizontalAlignment alignment);
    ControlContentVerticalAlignment contentVerticalAlignment() const { return m_vertical; }
    void setContentVerticalAlignment(ControlContentVerticalAlignment alignment);

    /// Sends `action` on the events while `target` lives.
    void addTarget(std::weak_ptr<ns::Object> target, Action action, unsigned events);
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(Control&), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(
            std::weak_ptr<ns::Object>(target),
            [weak, method](Control& sender) {
                if (auto locked = weak.lock())
                    ((*locked).*method)(sender);
            },
            events);
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(), unsigned events)
    {
        std::weak_ptr<T> weak = target;
        addTarget(
            std::weak_ptr<ns::Object>(target),
            [weak, method](Control&) {
                if (auto locked = weak.lock())
                    ((*locked).*method)();
            },
            events);
    }
    /// A nil target: on the events, `method` goes to the first object up the responder chain,
    /// from the control itself, that is a T (typically the controller whose view holds the
    /// control), as the chain stands when the event comes; nothing is sent when none is.
    template <class T> void addTarget(std::nullptr_t, void (T::*method)(Control&), unsigned events)
    {
        addAction(
            [method](Control& sender) {
                if (auto handler = firstInResponderChain<T>(sender))
                    ((*handler).*method)(sender);
            },
            events);
    }
    template <class T> void addTarget(std::nullptr_t, void (T::*method)(), unsigned events)
    {
        addAction(
            [method](Control& sender) {
                if (auto handler = firstInResponderChain<T>(sender))
                    ((*handler).*method)();
            },
            events);
    }
    /// Sends the message `action` to `target` (held weakly) on the events, with the arguments
    /// its method takes: none, the control, or the control and the event
    /// (addTarget:action:forControlEvents:). A null target sends it to the first object up the
    /// responder chain, from the control, that responds to it.
    void addTarget(const rt::Id& target, rt::Selector action, unsigned events);
    /// Sends `action` on the events for the control's whole life (no target object).
    void addAction(Action action, unsigned events);
    /// Stops sending the events to `target` (null: to every target and target-less action).
    void removeTarget(const ns::Object* target, unsigned events);
    /// Stops sending the message `action` to `target` on the events; a null action stops every
    /// action of the target, a null target those of every target
    /// (removeTarget:action:forControlEvents:).
    void removeTarget(const ns::Object* target, rt::Selector action, unsigned events);
    /// The live targets, each once.
    std::vector<std::shared_ptr<ns::Object>> allTargets() const;
    /// The events some action is registered for.
    unsigned allControlEvents() const;
    /// Sends the actions registered for any of the events, in registration order.
    void sendActionsForControlEvents(unsigned events);

    // Tracking, for subclasses that follow the finger themselves.
    virtual bool beginTracking(const Touch& touch, const Event* event);
    virtual bool continueTracking(const Touch& touch, const Event* event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    bool acceptsTouches() const override;

    std::string className() const override { return "UIControl"; }

protected:
    /// After the enabled, selected or highlighted state changed: subclasses update their look.
    virtual void stateDidChange() {}

private:
    template <class T> static std::shared_ptr<T> firstInResponderChain(Control& sender)
    {
        for (auto responder = sender.shared_from_this(); responder;
             responder = responder->nextResponder()) {
            if (auto handler = std::dynamic_pointer_cast<T>(responder))
                return handler;
        }
        return nullptr;
    }

private:
    struct Registration {
        std::weak_ptr<ns::Object> target;
        bool hasTarget = false;
        Action action;
        unsigned events = 0;
        // For an action sent as a message.
        rt::Selector selector;
    };

    std::vector<Registration> m_registrations;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    ControlContentHorizontalAlignment m_horizontal = ControlContentHorizontalAlignment::Center;
    ControlContentVerticalAlignment m_vertical = ControlContentVerticalAlignment::Center;
};

} // namespace ui
