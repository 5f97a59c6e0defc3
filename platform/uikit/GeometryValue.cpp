/*
 * Boxes a rect, point, size, edge insets or affine transform into an ns::Value holding a shared
 * GeometryValue, and unboxes them by kind. The box also describes itself in the platform's text
 * forms and compares by kind and contents.
 */
#include "uikit/GeometryValue.h"

#include "foundation/Format.h"

namespace ui {

namespace {

// Falls back to a default-constructed T both when the value holds no GeometryValue and when it
// holds another kind, so rectValue of a boxed Point gives Rect{} rather than failing.
template <class T> T unbox(const ns::Value& value)
{
    auto boxed = value.asObjectOf<GeometryValue>();
    if (!boxed)
        return T{};
    if (const T* held = std::get_if<T>(&boxed->value()))
        return *held;
    return T{};
}

// %g drops trailing zeros and switches to exponent form past six significant digits: 320.0 prints
// as 320, 0.25 as 0.25, 1234567 as 1.23457e+06.
std::string describe(double number)
{
    return ns::format("%g", number);
}

} // namespace

ns::Value GeometryValue::withRect(const Rect& rect)
{
    return ns::Value(std::make_shared<GeometryValue>(rect));
}

ns::Value GeometryValue::withPoint(Point point)
{
    return ns::Value(std::make_shared<GeometryValue>(point));
}

ns::Value GeometryValue::withSize(Size size)
{
    return ns::Value(std::make_shared<GeometryValue>(size));
}

ns::Value GeometryValue::withEdgeInsets(const EdgeInsets& insets)
{
    return ns::Value(std::make_shared<GeometryValue>(insets));
}

ns::Value GeometryValue::withAffineTransform(const AffineTransform& transform)
{
    return ns::Value(std::make_shared<GeometryValue>(transform));
}

Rect GeometryValue::rectValue(const ns::Value& value)
{
    return unbox<Rect>(value);
}

Point GeometryValue::pointValue(const ns::Value& value)
{
    return unbox<Point>(value);
}

Size GeometryValue::sizeValue(const ns::Value& value)
{
    return unbox<Size>(value);
}

std::string GeometryValue::description() const
{
    struct Describer {
        std::string operator()(Point p) const
        {
            return "NSPoint: {" + describe(p.x) + ", " + describe(p.y) + "}";
        }
        std::string operator()(Size s) const
        {
            return "NSSize: {" + describe(s.width) + ", " + describe(s.height) + "}";
        }
        std::string operator()(const Rect& r) const
        {
            // A 320 by 216 rect at the origin reads NSRect: {{0, 0}, {320, 216}}.
            return "NSRect: {{" + describe(r.origin.x) + ", " + describe(r.origin.y) + "}, {" +
                   describe(r.size.width) + ", " + describe(r.size.height) + "}}";
        }
        std::string operator()(const EdgeInsets& e) const
        {
            return "UIEdgeInsets: {" + describe(e.top) + ", " + describe(e.left) + ", " +
                   describe(e.bottom) + ", " + describe(e.right) + "}";
        }
        std::string operator()(const AffineTransform& t) const
        {
            return "CGAffineTransform: {{" + describe(t.a) + ", " + describe(t.b) + ", " +
                   describe(t.c) + ", " + describe(t.d) + "}, {" + describe(t.tx) + ", " +
                   describe(t.ty) + "}}";
        }
    };
    return std::visit(Describer{}, m_value);
}

bool GeometryValue::isEqual(const ns::Object& other) const
{
    auto* value = dynamic_cast<const GeometryValue*>(&other);
    // Variant equality compares the held kind first, so a Point never equals a Size even with the
    // same numbers; objects that are not GeometryValues fail the cast and compare unequal.
    return value && value->m_value == m_value;
}

size_t GeometryValue::hash() const
{
    // The kind of geometry: coarse, but equal values always share it.
    return m_value.index();
}

} // namespace ui
