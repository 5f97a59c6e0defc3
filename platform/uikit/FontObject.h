#pragma once

// A font as an object ("UIFont"), so that a font travels as the object argument of a message
// sent through the class runtime, as the platform's fonts do. Immutable once made.

#include <string>

#include "foundation/Object.h"
#include "uikit/Types.h"

namespace ui {

class FontObject : public ns::Object {
public:
    static constexpr const char* kClassName = "UIFont";

    explicit FontObject(Font font) : m_font(std::move(font)) {}

    const Font& font() const { return m_font; }

    std::string className() const override { return kClassName; }

private:
    Font m_font;
};

} // namespace ui
