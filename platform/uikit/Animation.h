#pragma once

// A layer animation, added to a layer under a key (Layer::addAnimation). Values are never
// in flight here, so what an animation does is its time: its delegate hears animationDidStart
// on the main run loop's next turn and animationDidStop (finished) once its duration has passed
// on the clock service (at once with instant animations). Until then the layer lists it under
// its key. Transition is the kind the app uses. Main thread only.

#include <memory>
#include <string>

#include "foundation/Object.h"

namespace ui {

class Animation;

/// Hears when a layer animation starts and stops; both are optional.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool finished) { (void)finished; }
};

/// The pacing of an animation (the platform's named timing functions).
enum class MediaTimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

class Animation : public ns::Object, public std::enable_shared_from_this<Animation> {
public:
    /// Seconds; 0 takes the transaction's duration (0.25 s unless set) when added.
    double duration() const { return m_duration; }
    void setDuration(double seconds);
    MediaTimingFunction timingFunction() const { return m_timingFunction; }
    void setTimingFunction(MediaTimingFunction function) { m_timingFunction = function; }
    /// Held weakly: a delegate that is gone is not told.
    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    /// Whether the layer drops the animation from its keys when it has stopped (the default).
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    std::string className() const override { return "CAAnimation"; }

private:
    double m_duration = 0;
    MediaTimingFunction m_timingFunction = MediaTimingFunction::Default;
    std::weak_ptr<AnimationDelegate> m_delegate;
    bool m_removedOnCompletion = true;
};

} // namespace ui
