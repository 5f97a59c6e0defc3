#pragma once

// A colour as an object ("UIColor"), so that a colour travels as the object argument of a
// message sent through the class runtime, as the platform's colours do. Immutable once made.

#include <string>

#include "foundation/Object.h"
#include "uikit/Types.h"

namespace ui {

class ColorObject : public ns::Object {
public:
    static constexpr const char* kClassName = "UIColor";

    explicit ColorObject(Color color) : m_color(std::move(color)) {}

    const Color& color() const { return m_color; }

    std::string className() const override { return kClassName; }

private:
    Color m_color;
};

} // namespace ui
