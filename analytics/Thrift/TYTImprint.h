#pragma once

// The settings that the log service hands to the client, by name, with their version and checksum.
// Kept between runs in its encoded form and sent back in each log entry. Written, read, printed and
// archived as TYTMessage tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

class TYTImprint : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTImprint();
    TYTImprint(std::optional<ns::Dictionary> property, int32_t version,
               std::optional<std::string> checksum);

    /// TYTImprintValue messages by name.
    std::optional<ns::Dictionary> property() const { return mapField(kProperty); }
    void setProperty(std::optional<ns::Dictionary> property)
    {
        setMapField(kProperty, std::move(property));
    }
    bool propertyIsSet() const { return isSet(kProperty); }
    void unsetProperty() { unset(kProperty); }

    int32_t version() const { return i32Field(kVersion); }
    void setVersion(int32_t version) { setI32Field(kVersion, version); }
    bool versionIsSet() const { return isSet(kVersion); }
    void unsetVersion() { unset(kVersion); }

    std::optional<std::string> checksum() const { return stringField(kChecksum); }
    void setChecksum(std::optional<std::string> checksum)
    {
        setStringField(kChecksum, std::move(checksum));
    }
    bool checksumIsSet() const { return isSet(kChecksum); }
    void unsetChecksum() { unset(kChecksum); }

private:
    enum FieldIndex : size_t { kProperty, kVersion, kChecksum };
};
