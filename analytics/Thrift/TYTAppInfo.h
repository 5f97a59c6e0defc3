/*
 * Declares the app-info message as a TYTMessage over an inherited store of ten values; each field
 * has a getter, setter, IsSet test and unset call that forward to the TYTMessage helper for its
 * kind, keyed by the private FieldIndex. Seven fields are optional strings and three are plain
 * 32-bit integers.
 */
#pragma once

// The application and the analytics client in a log entry: key, versions, package, client kind and
// version, channel and wrapping framework. Written, read, printed and archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// Base order matters: FieldValues<10> is built first, so the m_fieldValues handed to TYTMessage
// already exists, and as a private base its raw store stays out of the class's public face.
class TYTAppInfo : private TYTMessage::FieldValues<10>, public TYTMessage {
public:
    // One schema shared by every TYTAppInfo, defined in TYTAppInfo.cpp.
    static const Schema kSchema;

    TYTAppInfo();
    TYTAppInfo(std::optional<std::string> key, std::optional<std::string> version,
               int32_t version_index, std::optional<std::string> package_name, int32_t sdk_type,
               std::optional<std::string> sdk_version, std::optional<std::string> channel,
               std::optional<std::string> wrapper_type, std::optional<std::string> wrapper_version,
               int32_t vertical_type);

    std::optional<std::string> key() const { return stringField(kKey); }
    void setKey(std::optional<std::string> key) { setStringField(kKey, std::move(key)); }
    bool keyIsSet() const { return isSet(kKey); }
    void unsetKey() { unset(kKey); }

    // version and version_index are separate fields, ids 2 and 3; neither is set from the other
    // here.
    std::optional<std::string> version() const { return stringField(kVersion); }
    void setVersion(std::optional<std::string> version)
    {
        setStringField(kVersion, std::move(version));
    }
    bool versionIsSet() const { return isSet(kVersion); }
    void unsetVersion() { unset(kVersion); }

    // Returns a plain int32_t, so it cannot show whether the field was ever set:
    // version_indexIsSet() tells.
    int32_t version_index() const { return i32Field(kVersionIndex); }
    void setVersion_index(int32_t version_index) { setI32Field(kVersionIndex, version_index); }
    bool version_indexIsSet() const { return isSet(kVersionIndex); }
    void unsetVersion_index() { unset(kVersionIndex); }

    std::optional<std::string> package_name() const { return stringField(kPackageName); }
    void setPackage_name(std::optional<std::string> package_name)
    {
        setStringField(kPackageName, std::move(package_name));
    }
    bool package_nameIsSet() const { return isSet(kPackageName); }
    void unsetPackage_name() { unset(kPackageName); }

    // sdk_type goes through the 32-bit integer helpers though its table row is of kind
    // Enumeration, so callers pass and get it as an int32_t.
    int32_t sdk_type() const { return i32Field(kSdkType); }
    void setSdk_type(int32_t sdk_type) { setI32Field(kSdkType, sdk_type); }
    bool sdk_typeIsSet() const { return isSet(kSdkType); }
    void unsetSdk_type() { unset(kSdkType); }

    std::optional<std::string> sdk_version() const { return stringField(kSdkVersion); }
    void setSdk_version(std::optional<std::string> sdk_version)
    {
        setStringField(kSdkVersion, std::move(sdk_version));
    }
    bool sdk_versionIsSet() const { return isSet(kSdkVersion); }
    void unsetSdk_version() { unset(kSdkVersion); }

    std::optional<std::string> channel() const { return stringField(kChannel); }
    void setChannel(std::optional<std::string> channel)
    {
        setStringField(kChannel, std::move(channel));
    }
    bool channelIsSet() const { return isSet(kChannel); }
    void unsetChannel() { unset(kChannel); }

    // wrapper_type is a string here, unlike the numeric sdk_type and vertical_type.
    std::optional<std::string> wrapper_type() const { return stringField(kWrapperType); }
    void setWrapper_type(std::optional<std::string> wrapper_type)
    {
        setStringField(kWrapperType, std::move(wrapper_type));
    }
    bool wrapper_typeIsSet() const { return isSet(kWrapperType); }
    void unsetWrapper_type() { unset(kWrapperType); }

    std::optional<std::string> wrapper_version() const { return stringField(kWrapperVersion); }
    void setWrapper_version(std::optional<std::string> wrapper_version)
    {
        setStringField(kWrapperVersion, std::move(wrapper_version));
    }
    bool wrapper_versionIsSet() const { return isSet(kWrapperVersion); }
    void unsetWrapper_version() { unset(kWrapperVersion); }

    // The last field, id 10, an int32_t like version_index.
    int32_t vertical_type() const { return i32Field(kVerticalType); }
    void setVertical_type(int32_t vertical_type) { setI32Field(kVerticalType, vertical_type); }
    bool vertical_typeIsSet() const { return isSet(kVerticalType); }
    void unsetVertical_type() { unset(kVerticalType); }

private:
    // Positions 0 to 9 in the order of kFields, one below each field's id: kKey is 0 for id 1,
    // kVerticalType 9 for id 10.
    enum FieldIndex : size_t {
        kKey,
        kVersion,
        kVersionIndex,
        kPackageName,
        kSdkType,
        kSdkVersion,
        kChannel,
        kWrapperType,
        kWrapperVersion,
        kVerticalType
    };
};
