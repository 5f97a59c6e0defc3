#pragma once

// A layer transition: the change of a layer's content shown as a fade, a move-in, a push or a
// reveal from a side. Added to the layer whose content changes, it runs as every layer
// animation does (Animation): the change itself is already final.

#include <string>

#include "uikit/Animation.h"

namespace ui {

/// The kinds of transition (the platform's names).
inline constexpr const char* kTransitionFade = "fade";
inline constexpr const char* kTransitionMoveIn = "moveIn";
inline constexpr const char* kTransitionPush = "push";
inline constexpr const char* kTransitionReveal = "reveal";
/// The sides a move-in, push or reveal comes from.
inline constexpr const char* kTransitionFromRight = "fromRight";
inline constexpr const char* kTransitionFromLeft = "fromLeft";
inline constexpr const char* kTransitionFromTop = "fromTop";
inline constexpr const char* kTransitionFromBottom = "fromBottom";

class Transition : public Animation {
public:
    /// kTransitionFade unless set.
    const std::string& type() const { return m_type; }
    void setType(std::string type) { m_type = std::move(type); }
    /// Empty unless set.
    const std::string& subtype() const { return m_subtype; }
    void setSubtype(std::string subtype) { m_subtype = std::move(subtype); }

    std::string className() const override { return "CATransition"; }

private:
    std::string m_type = kTransitionFade;
    std::string m_subtype;
};

} // namespace ui
