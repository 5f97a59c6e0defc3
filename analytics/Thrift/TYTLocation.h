#pragma once

// One location fix: latitude, longitude and when the app gave it. Written, read, printed and
// archived as TYTMessage tells.

#include <cstdint>

#include "analytics/Thrift/TYTMessage.h"

class TYTLocation : private TYTMessage::FieldValues<3>, public TYTMessage {
public:
    static const Schema kSchema;

    TYTLocation();
    TYTLocation(double lat, double lng, int64_t ts);

    double lat() const { return doubleField(kLat); }
    void setLat(double lat) { setDoubleField(kLat, lat); }
    bool latIsSet() const { return isSet(kLat); }
    void unsetLat() { unset(kLat); }

    double lng() const { return doubleField(kLng); }
    void setLng(double lng) { setDoubleField(kLng, lng); }
    bool lngIsSet() const { return isSet(kLng); }
    void unsetLng() { unset(kLng); }

    int64_t ts() const { return i64Field(kTs); }
    void setTs(int64_t ts) { setI64Field(kTs, ts); }
    bool tsIsSet() const { return isSet(kTs); }
    void unsetTs() { unset(kTs); }

private:
    enum FieldIndex : size_t { kLat, kLng, kTs };
};
