/*
 * Defines the ten-row field table and the AppInfo schema over it, with a default constructor and
 * one that sets all ten fields through their setters in id order.
 */
#include "analytics/Thrift/TYTAppInfo.h"

namespace {

using Kind = TYTMessage::Kind;

// Four rows carry the true flag: key, sdk_type, sdk_version and channel; sdk_type is the only row
// of kind Enumeration, and the I32 rows are version_index and vertical_type.
constexpr TYTMessage::Field kFields[] = {
    {1, "key", Kind::String, true},
    {2, "version", Kind::String, false},
    {3, "version_index", Kind::I32, false},
    {4, "package_name", Kind::String, false},
    {5, "sdk_type", Kind::Enumeration, true},
    {6, "sdk_version", Kind::String, true},
    {7, "channel", Kind::String, true},
    {8, "wrapper_type", Kind::String, false},
    {9, "wrapper_version", Kind::String, false},
    {10, "vertical_type", Kind::I32, false},
};

} // namespace

// Built at compile time by constinit, like the other message schemas.
constinit const TYTMessage::Schema TYTAppInfo::kSchema{
    "AppInfo", "TYTAppInfo", &makeMessage<TYTAppInfo>, kFields, &typeid(TYTAppInfo)};

TYTAppInfo::TYTAppInfo() : TYTMessage(kSchema, m_fieldValues) {}

// Every setter is called, the optional fields too, so a passed nullopt or 0 still goes through
// setStringField or setI32Field.
TYTAppInfo::TYTAppInfo(std::optional<std::string> key, std::optional<std::string> version,
                       int32_t version_index, std::optional<std::string> package_name,
                       int32_t sdk_type, std::optional<std::string> sdk_version,
                       std::optional<std::string> channel, std::optional<std::string> wrapper_type,
                       std::optional<std::string> wrapper_version, int32_t vertical_type)
    : TYTMessage(kSchema, m_fieldValues)
{
    setKey(std::move(key));
    setVersion(std::move(version));
    setVersion_index(version_index);
    setPackage_name(std::move(package_name));
    setSdk_type(sdk_type);
    setSdk_version(std::move(sdk_version));
    setChannel(std::move(channel));
    setWrapper_type(std::move(wrapper_type));
    setWrapper_version(std::move(wrapper_version));
    setVertical_type(vertical_type);
}
