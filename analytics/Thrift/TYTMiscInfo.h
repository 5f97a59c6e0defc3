/*
 * Declares ten fields, each with a getter, setter, is-set test and unset, and all forward to
 * TYTMessage's typed field calls by a private slot number. Texts travel as
 * std::optional<std::string> and numbers as int32_t or double. The enum at the end turns each
 * accessor's field into a slot number shared with the .cpp's table.
 */
#pragma once

// Time, place and network in a log entry: time zone, language, country, position, carrier, display
// name and access type. Every field is optional. Written, read, printed and archived as TYTMessage
// tells.

#include <cstdint>
#include <optional>
#include <string>

#include "analytics/Thrift/TYTMessage.h"

// FieldValues<10> is listed, and so built, before TYTMessage, so the m_fieldValues reference each
// constructor passes refers to constructed storage. Its count equals the number of fields.
class TYTMiscInfo : private TYTMessage::FieldValues<10>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTMiscInfo();
    // Numbers have no empty form here, so each one goes to its setter whatever its value; only the
    // strings can arrive as std::nullopt.
    TYTMiscInfo(int32_t time_zone, std::optional<std::string> language,
                std::optional<std::string> country, double latitude, double longitude,
                std::optional<std::string> carrier, int32_t latency,
                std::optional<std::string> display_name, int32_t access_type,
                std::optional<std::string> access_subtype);

    int32_t time_zone() const { return i32Field(kTimeZone); }
    void setTime_zone(int32_t time_zone) { setI32Field(kTimeZone, time_zone); }
    bool time_zoneIsSet() const { return isSet(kTimeZone); }
    void unsetTime_zone() { unset(kTimeZone); }

    std::optional<std::string> language() const { return stringField(kLanguage); }
    void setLanguage(std::optional<std::string> language)
    {
        setStringField(kLanguage, std::move(language));
    }
    bool languageIsSet() const { return isSet(kLanguage); }
    void unsetLanguage() { unset(kLanguage); }

    std::optional<std::string> country() const { return stringField(kCountry); }
    void setCountry(std::optional<std::string> country)
    {
        setStringField(kCountry, std::move(country));
    }
    bool countryIsSet() const { return isSet(kCountry); }
    void unsetCountry() { unset(kCountry); }

    double latitude() const { return doubleField(kLatitude); }
    void setLatitude(double latitude) { setDoubleField(kLatitude, latitude); }
    bool latitudeIsSet() const { return isSet(kLatitude); }
    void unsetLatitude() { unset(kLatitude); }

    double longitude() const { return doubleField(kLongitude); }
    void setLongitude(double longitude) { setDoubleField(kLongitude, longitude); }
    bool longitudeIsSet() const { return isSet(kLongitude); }
    void unsetLongitude() { unset(kLongitude); }

    std::optional<std::string> carrier() const { return stringField(kCarrier); }
    void setCarrier(std::optional<std::string> carrier)
    {
        setStringField(kCarrier, std::move(carrier));
    }
    bool carrierIsSet() const { return isSet(kCarrier); }
    void unsetCarrier() { unset(kCarrier); }

    int32_t latency() const { return i32Field(kLatency); }
    void setLatency(int32_t latency) { setI32Field(kLatency, latency); }
    bool latencyIsSet() const { return isSet(kLatency); }
    void unsetLatency() { unset(kLatency); }

    std::optional<std::string> display_name() const { return stringField(kDisplayName); }
    void setDisplay_name(std::optional<std::string> display_name)
    {
        setStringField(kDisplayName, std::move(display_name));
    }
    bool display_nameIsSet() const { return isSet(kDisplayName); }
    void unsetDisplay_name() { unset(kDisplayName); }

    // Stored through the I32 calls, though the table's kind for this field is Enumeration; the
    // int32_t is the enumeration's value.
    int32_t access_type() const { return i32Field(kAccessType); }
    void setAccess_type(int32_t access_type) { setI32Field(kAccessType, access_type); }
    bool access_typeIsSet() const { return isSet(kAccessType); }
    void unsetAccess_type() { unset(kAccessType); }

    std::optional<std::string> access_subtype() const { return stringField(kAccessSubtype); }
    void setAccess_subtype(std::optional<std::string> access_subtype)
    {
        setStringField(kAccessSubtype, std::move(access_subtype));
    }
    bool access_subtypeIsSet() const { return isSet(kAccessSubtype); }
    void unsetAccess_subtype() { unset(kAccessSubtype); }

private:
    // Slot numbers 0 to 9, in the same order as the .cpp's kFields rows (kTimeZone 0 is id 1,
    // kAccessSubtype 9 is id 10). A new field needs a row there and an enumerator here in the same
    // place, plus a larger FieldValues count.
    enum FieldIndex : size_t {
        kTimeZone,
        kLanguage,
        kCountry,
        kLatitude,
        kLongitude,
        kCarrier,
        kLatency,
        kDisplayName,
        kAccessType,
        kAccessSubtype
    };
};
