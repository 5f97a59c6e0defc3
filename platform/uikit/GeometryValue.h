#pragma once

// A geometry value boxed as an object, so that rectangles, points and sizes can travel in user
// info dictionaries and arrays (the keyboard notifications carry the keyboard's frames this
// way). Immutable.

#include <memory>
#include <variant>

#include "foundation/Value.h"
#include "uikit/Types.h"

namespace ui {

class GeometryValue : public ns::Object {
public:
    using Storage = std::variant<Point, Size, Rect, EdgeInsets, AffineTransform>;

    explicit GeometryValue(Storage value) : m_value(value) {}

    /// A value holding the boxed rectangle (point, size...), ready for a dictionary.
    static ns::Value withRect(const Rect& rect);
    static ns::Value withPoint(Point point);
    static ns::Value withSize(Size size);
    static ns::Value withEdgeInsets(const EdgeInsets& insets);
    static ns::Value withAffineTransform(const AffineTransform& transform);

    /// The rectangle boxed in `value`; the zero rectangle when it holds something else.
    static Rect rectValue(const ns::Value& value);
    static Point pointValue(const ns::Value& value);
    static Size sizeValue(const ns::Value& value);

    const Storage& value() const { return m_value; }

    std::string className() const override { return "NSValue"; }
    std::string description() const override;
    bool isEqual(const ns::Object& other) const override;
    size_t hash() const override;

private:
    Storage m_value;
};

} // namespace ui
