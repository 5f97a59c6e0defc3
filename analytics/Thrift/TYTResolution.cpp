/*
 * Defines TYTResolution's table of height (id 1) and width (id 2), both flagged true, its schema
 * and constructors; the value constructor takes height before width.
 */
#include "analytics/Thrift/TYTResolution.h"

namespace {

using Kind = TYTMessage::Kind;

constexpr TYTMessage::Field kFields[] = {
    {1, "height", Kind::I32, true},
    {2, "width", Kind::I32, true},
};

} // namespace

constinit const TYTMessage::Schema TYTResolution::kSchema{
    "Resolution", "TYTResolution", &makeMessage<TYTResolution>, kFields, &typeid(TYTResolution)};

TYTResolution::TYTResolution() : TYTMessage(kSchema, m_fieldValues) {}

TYTResolution::TYTResolution(int32_t height, int32_t width) : TYTMessage(kSchema, m_fieldValues)
{
    setHeight(height);
    setWidth(width);
}
