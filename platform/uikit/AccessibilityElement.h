#pragma once

// An accessibility element: what assistive technology (and the automation layer) reads for a
// part of a view that is not a view of its own, such as a day tile of a month grid: a label, a
// value, traits and a frame in screen coordinates. Its container view lists it.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "uikit/Types.h"

namespace ui {

/// Accessibility traits (combine with |; the platform's values).
enum AccessibilityTraits : uint64_t {
    kAccessibilityTraitNone = 0,
    kAccessibilityTraitButton = 1 << 0,
    kAccessibilityTraitLink = 1 << 1,
    kAccessibilityTraitImage = 1 << 2,
    kAccessibilityTraitSelected = 1 << 3,
    kAccessibilityTraitStaticText = 1 << 6,
    kAccessibilityTraitNotEnabled = 1 << 8,
    kAccessibilityTraitAdjustable = 1 << 12,
    kAccessibilityTraitHeader = 1 << 16,
};

class AccessibilityElement : public ns::Object {
public:
    /// An element of the container (held weakly: the container owns its elements).
    explicit AccessibilityElement(std::weak_ptr<ns::Object> container)
        : m_container(std::move(container))
    {}

    std::shared_ptr<ns::Object> accessibilityContainer() const { return m_container.lock(); }
    const std::string& accessibilityLabel() const { return m_label; }
    void setAccessibilityLabel(std::string label) { m_label = std::move(label); }
    const std::string& accessibilityValue() const { return m_value; }
    void setAccessibilityValue(std::string value) { m_value = std::move(value); }
    const std::string& accessibilityHint() const { return m_hint; }
    void setAccessibilityHint(std::string hint) { m_hint = std::move(hint); }
    uint64_t accessibilityTraits() const { return m_traits; }
    void setAccessibilityTraits(uint64_t traits) { m_traits = traits; }
    /// In screen (window) coordinates.
    Rect accessibilityFrame() const { return m_frame; }
    void setAccessibilityFrame(const Rect& frame) { m_frame = frame; }

    std::string className() const override { return "UIAccessibilityElement"; }

private:
    std::weak_ptr<ns::Object> m_container;
    std::string m_label;
    std::string m_value;
    std::string m_hint;
    uint64_t m_traits = kAccessibilityTraitNone;
    Rect m_frame;
};

} // namespace ui
