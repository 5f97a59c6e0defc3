/*
 * Defines the Error schema and a constructor that calls all three setters.
 */
#include "analytics/Thrift/TYTError.h"

namespace {

using Kind = TYTMessage::Kind;

// source has kind Enumeration but is carried by the header's int32 accessors. ts and context carry
// a true flag, and source carries a false one.
constexpr TYTMessage::Field kFields[] = {
    {1, "ts", Kind::I64, true},
    {2, "context", Kind::String, true},
    {3, "source", Kind::Enumeration, false},
};

} // namespace

constinit const TYTMessage::Schema TYTError::kSchema{"Error", "TYTError", &makeMessage<TYTError>,
                                                     kFields, &typeid(TYTError)};

TYTError::TYTError() : TYTMessage(kSchema, m_fieldValues) {}

// setSource runs even for 0, so source is set after this constructor.
TYTError::TYTError(int64_t ts, std::optional<std::string> context, int32_t source)
    : TYTMessage(kSchema, m_fieldValues)
{
    setTs(ts);
    setContext(std::move(context));
    setSource(source);
}
