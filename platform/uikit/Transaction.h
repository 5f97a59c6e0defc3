#pragma once

// Layer transactions: the batch in which layer changes are made, with a duration for the
// implicit animations of standalone layers (0.25 s unless set), a switch that turns those
// animations off, and a completion block that runs once every animation added while the
// transaction was open has finished. Values change at once; only the completion waits, on the
// clock service. A change made outside begin()/commit() opens an implicit transaction that
// commits on the main run loop's next pass. Transactions nest; settings are inherited from the
// enclosing ones. Main thread only.

#include <functional>

namespace ui {

class Transaction {
public:
    Transaction() = delete;

    /// The implicit-animation duration used when none is set.
    static constexpr double kDefaultAnimationDuration = 0.25;

    static void begin();
    /// Ends the innermost explicit transaction; its completion is scheduled for when its
    /// animations end (on the next pass when it has none). Unbalanced calls are ignored.
    static void commit();
    /// Commits the implicit transaction now, if one is open.
    static void flush();

    static double animationDuration();
    static void setAnimationDuration(double seconds);
    /// Whether layer changes skip their implicit animations.
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> completion);

    /// Called by layers whose animatable property changed: adds an implicit animation of the
    /// current duration to the open transactions, unless actions are disabled.
    static void addImplicitAnimation();
    /// Called by view animations: the open transactions also wait for an animation that ends
    /// `seconds` from now.
    static void noteAnimation(double seconds);
};

} // namespace ui
